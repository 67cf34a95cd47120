/*
 * Fills report templates, lays them out as console lines and decides when they are printed and
 * when the run ends. Reports::raise fills the text at once, then either prints it (TERMINAL) or
 * keeps it for later, the last FATAL in one slot and the WARNINGs in a list. Printing goes from
 * report_lines, with traceback lines if an inner routine raised the report, to the current run's
 * sink or standard output. An operation calls end_if_terminal after a group of tests,
 * give_up_if_failed where it can't go on, and finish on return, without which its WARNINGs are not
 * printed.
 */
#include "spline/reports.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "records/io/failure.h"
#include "records/io/units.h"

namespace zolvek::spline {
namespace {

constexpr std::string_view MARK = " *** ";
constexpr std::string_view CONTINUATION = " ***          ";  // the mark and nine blanks
// Both rooms give lines of at most 78 characters: 5 + 8 + 6 + 59 for the mark, the padded
// severity, " ERROR" and the text, and 14 + 64 for a further line.
constexpr std::size_t FIRST_LINE_ROOM = 59;                  // characters after " ERROR"
constexpr std::size_t FURTHER_LINE_ROOM = 64;                // characters after the indent
constexpr int RUN_ENDED_STATUS = 1;

std::string_view severity_word(Severity severity) {
  switch (severity) {
    case Severity::WARNING:
      return "WARNING";
    case Severity::FATAL:
      return "FATAL";
    case Severity::TERMINAL:
      return "TERMINAL";
  }
  return "";
}

template <typename T>
std::string real_field(T value) {
  // NaN and infinities are taken out first, since to_chars would write them as "nan" and "inf",
  // and the test for a point below would then add ".0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits for the type T itself, so 0.1 as a
  // float prints as 0.1 and not with the digits of its double value.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // 5 becomes "5.0", while "1e+30" already reads as a real number and stays.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Splits off the longest head of `rest` of at most `room` characters that
// ends before a blank (or a hard cut when there is no blank to break at).
std::string_view take_line(std::string_view& rest, std::size_t room) {
  std::string_view line = rest;
  if (rest.size() <= room) {
    rest = {};
  } else {
    // The search includes index `room` itself, so a head of exactly `room` characters followed by
    // a blank is kept whole: "hello world" with room 5 gives "hello".
    std::size_t cut = rest.find_last_of(' ', room);
    while (cut != std::string_view::npos && cut > 0 && rest[cut - 1] == ' ') --cut;
    // A cut of 0 means that nothing but blanks precedes the break, which would give an empty line;
    // the hard cut takes `room` characters instead.
    if (cut == 0 || cut == std::string_view::npos) cut = room;
    line = rest.substr(0, cut);
    rest.remove_prefix(cut);
  }
  // The blanks at the break are dropped, so a further line starts with text, and a rest of nothing
  // but blanks becomes empty and ends the caller's loop.
  std::size_t next = rest.find_first_not_of(' ');
  rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
  return line;
}

std::string traceback_row(std::string_view routine, int severity, int code) {
  char row[80];
  // The precision bounds the read, as a string_view need not end in a null. The widths 5 + 16 + 12
  // + 12 match the headings of traceback_lines; a name longer than 50 characters makes snprintf
  // cut the end of the row.
  std::snprintf(row, sizeof row, "     %-16.*s%12d%12d", static_cast<int>(routine.size()),
                routine.data(), severity, code);
  return row;
}

// The lines go where the calling thread's run sends its reports.
void write_lines(const std::vector<std::string>& lines) {
  records::Context& run = records::Context::current();
  if (const ReportSink& sink = run.report_sink()) {
    for (const std::string& line : lines) sink(line);
    return;
  }
  auto& out = run.output(records::STDOUT_UNIT);
  for (const std::string& line : lines) out.write_record(line);
}

}  // namespace

ReportSink set_report_sink(ReportSink sink) {
  return records::Context::current().set_report_sink(std::move(sink));
}

std::string integer_field(int value) {
  return std::to_string(value);
}
std::string double_field(double value) {
  return real_field(value);
}
std::string single_field(double value) {
  // The cast selects the float rendering: one third gives 0.33333334 here and 0.3333333333333333
  // in double_field.
  return real_field(static_cast<float>(value));
}

// One pass from left to right: inserted values go straight to the result and are not scanned
// again, so a value that contains "%(" is not expanded. In "NX = %(I1)." open is 5 and close 9, so
// the name is the two characters at 7.
std::string fill(std::string_view text, std::initializer_list<Field> fields) {
  std::string filled;
  filled.reserve(text.size() + 32);
  while (!text.empty()) {
    std::size_t open = text.find("%(");
    std::size_t close = open == std::string_view::npos ? open : text.find(')', open);
    // No placeholder remains, or one is not closed: the rest is copied unchanged.
    if (close == std::string_view::npos) {
      filled += text;
      break;
    }
    filled += text.substr(0, open);
    std::string_view name = text.substr(open + 2, close - open - 2);
    bool found = false;
    for (const Field& field : fields) {
      if (field.name == name) {
        filled += field.value;
        found = true;
        break;
      }
    }
    if (!found) filled += text.substr(open, close + 1 - open);  // left as it stands
    text.remove_prefix(close + 1);
  }
  return filled;
}

std::vector<std::string> report_lines(Severity severity, int code, std::string_view routine,
                                      std::string_view text) {
  std::string head(MARK);
  head += severity_word(severity);
  // Pads the severity to eight characters, so that " ERROR" starts in the same column for "FATAL"
  // as for "TERMINAL".
  head.resize(MARK.size() + 8, ' ');
  head += " ERROR";
  // The leading blank belongs to the body, so it counts towards the room of the first line.
  std::string body(" ");
  body.append(std::to_string(code)).append(" from ").append(routine).append(".  ").append(text);

  std::vector<std::string> lines{""};
  std::string_view rest = body;
  lines.push_back(head.append(take_line(rest, FIRST_LINE_ROOM)));
  while (!rest.empty()) {
    std::string line(CONTINUATION);
    lines.push_back(line.append(take_line(rest, FURTHER_LINE_ROOM)));
  }
  return lines;
}

std::vector<std::string> traceback_lines(std::string_view inner, std::string_view operation,
                                         Severity severity, int code) {
  return {
      "     Here is a traceback of subprogram calls in reverse order:",
      "     Routine name      Error type  Error code",
      "     ------------      ----------  ----------",
      traceback_row(inner, static_cast<int>(severity), code),
      traceback_row(operation, 0, 0),
      traceback_row("USER", 0, 0),
  };
}

void Reports::raise(const Message& message, std::initializer_list<Field> fields) {
  std::string text = fill(message.text, fields);
  switch (message.severity) {
    case Severity::TERMINAL:
      // Only marks the run to end: later tests of the same group can still raise and print their
      // own reports before end_if_terminal.
      terminal_ = true;
      print(message, text);
      break;
    case Severity::FATAL:
      // Replaces an earlier FATAL. The message is kept by address and must live until it is
      // printed; the text is already filled, so the fields may be temporaries.
      fatal_ = Pending{&message, std::move(text)};
      break;
    case Severity::WARNING:
      warnings_.push_back(Pending{&message, std::move(text)});
      break;
  }
}

void Reports::end_if_terminal() {
  if (terminal_) records::end_run(RUN_ENDED_STATUS);
}

void Reports::give_up_if_failed() {
  // A TERMINAL report ends the run here, before a pending FATAL one is printed.
  end_if_terminal();
  if (fatal_) {
    print(*fatal_->message, fatal_->text);
    records::end_run(RUN_ENDED_STATUS);
  }
}

void Reports::finish() {
  give_up_if_failed();
  // Reached when nothing failed; the warnings of an operation that gives up are not printed.
  for (const Pending& warning : warnings_) print(*warning.message, warning.text);
  warnings_.clear();
}

void Reports::print(const Message& message, std::string_view text) const {
  write_lines(report_lines(message.severity, message.code, message.routine, text));
  // The names alone decide, whatever the severity: a report that names the operation itself has no
  // traceback.
  if (message.routine != operation_) {
    write_lines(traceback_lines(message.routine, operation_, message.severity, message.code));
  }
}

}  // namespace zolvek::spline
