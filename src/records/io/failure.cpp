#include "records/io/failure.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "records/io/characters.h"
#include "records/io/units.h"

namespace zolvek::records {
namespace {

std::string_view message_text(int n) {
  switch (n) {
    case message::PERMISSION_DENIED:
      return "permission to access file denied";
    case message::RECORD_TOO_LONG:
      return "input record too long";
    case message::END_OF_FILE:
      return "end-of-file during read";
    case message::FILE_NOT_FOUND:
      return "file not found";
    case message::OPEN_FAILURE:
      return "open failure";
    case message::WRITE_ERROR:
      return "error during write";
    case message::READ_ERROR:
      return "error during read";
    case message::NO_SUCH_DEVICE:
      return "no such device";
    case message::NAME_ERROR:
      return "file name specification error";
    case message::SYNTAX_ERROR:
      return "syntax error, a free-form record holds a value that is not a valid number";
    case message::CONVERSION_ERROR:
      return "input conversion error";
    default:
      return "unexpected failure";
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;  // nowhere left to report to
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string escaped(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const Character character = first_character(text);
    const std::string_view bytes = text.substr(0, character.size);
    text.remove_prefix(character.size);
    if (!character.control) {
      shown += bytes;
      continue;
    }
    for (char c : bytes) {
      if (c == '\t') {
        shown += "\\t";
      } else if (c == '\n') {
        shown += "\\n";
      } else if (c == '\r') {
        shown += "\\r";
      } else {
        const auto byte = static_cast<unsigned char>(c);
        shown += "\\x";
        shown += HEX[byte >> 4];
        shown += HEX[byte & 0xF];
      }
    }
  }
  return shown;
}

namespace {

// The message of failure n, with its reason when there is one.
std::string message_with(int n, std::string_view reason) {
  std::string message(message_text(n));
  if (!reason.empty()) {
    message += ", ";
    message += reason;
  }
  return message;
}

}  // namespace

void Context::finish(Ending ending) {
  close_all_after_failure();
  if (end_handler_ != nullptr) end_handler_(ending);
  // The process ends. A report on a closed pipe fails quietly; the run
  // still ends with its status.
  ignore_write_signals();
  if (!ending.line.empty()) write_all(STDERR_FILENO, ending.line + "\r\n");
  std::_Exit(ending.status);
}

void Context::fail(int n, int unit, std::string_view file, std::string_view reason) {
  // The records ended before this failure go to their file first, as they
  // would have gone when each was ended: one that cannot be written is the
  // failure to report (38 on its unit), however the records were buffered.
  if (n != message::WRITE_ERROR) flush_pending();
  const std::string path = absolute_path(file);
  finish(
      {failure_status(n), failure_line(n, unit, path, reason), n, message_with(n, reason), path});
}

std::string_view reason_of(int n, std::string_view message) {
  const std::string_view text = message_text(n);
  if (!message.starts_with(text) || message.size() < text.size() + 2) return {};
  return message.substr(text.size() + 2);
}

std::string failure_line(int n, int unit, std::string_view path, std::string_view reason) {
  std::string line(PROGRAM_TAG);
  line += ": severe (" + std::to_string(n) + "): ";
  line += message_with(n, reason);
  line += ", unit " + std::to_string(unit) + ", file ";
  line += escaped(path);
  return line;
}

std::string absolute_path(std::string_view name) {
  std::filesystem::path path(name);
  if (path.is_absolute()) return std::string(name);
  std::error_code error;
  std::filesystem::path base = std::filesystem::current_path(error);
  if (error) return std::string(name);
  return (base / path).string();
}

void fail(int n, int unit, std::string_view file) {
  fail(n, unit, file, {});
}

void fail(int n, int unit, std::string_view file, std::string_view reason) {
  Context::current().fail(n, unit, file, reason);
}

std::string record_suffix(const RecordPlace& at) {
  // A longer text is cut: the line names the place, it need not show all of it.
  constexpr std::size_t SHOWN = 40;
  std::string_view text = at.text;
  const bool cut = text.size() > SHOWN;
  if (cut) text = text.substr(0, SHOWN);
  return ", record " + std::to_string(at.line) + ": \"" + escaped(text) + (cut ? "...\"" : "\"");
}

void fail_at_record(int n, int unit, std::string_view file, const RecordPlace& at) {
  Context& run = Context::current();
  run.flush_pending();
  const std::string path = absolute_path(file);
  run.finish({failure_status(n), failure_line(n, unit, path) + record_suffix(at), n,
              std::string(message_text(n)), path});
}

void warn_at_record(int n, int unit, std::string_view file, const RecordPlace& at) {
  // The answers before it go first, so that on one terminal they come in order.
  flush_pending();
  std::string line = failure_line(n, unit, absolute_path(file)) + record_suffix(at);
  const std::string severe = std::string(PROGRAM_TAG) + ": severe";
  line.replace(0, severe.size(), std::string(PROGRAM_TAG) + ": warning");
  write_all(STDERR_FILENO, line + "\r\n");
}

void end_run(int status) {
  Context& run = Context::current();
  run.close_all();
  run.finish({status, {}});
}

void stop_run(std::string_view line, int status) {
  Context& run = Context::current();
  run.close_all();
  run.finish({status, escaped(line)});
}

void stop_at_limit(std::string_view detail) {
  std::string line(PROGRAM_TAG);
  line += ": limit exceeded: ";
  line += detail;
  stop_run(line, LIMIT_STATUS);
}

EndHandler set_end_handler(EndHandler handler) {
  return Context::current().set_end_handler(handler);
}

}  // namespace zolvek::records
