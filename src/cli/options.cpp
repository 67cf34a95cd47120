/*
 * Answers --help and --version for programs without other options, and prints their texts. The
 * result of print serves as the exit status.
 */
#include "cli/options.h"

#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "zolvek/version.h"

namespace zolvek::cli {
namespace {

const std::string VERSION_LINE = "zolvek " + std::string(VERSION) + "\n";

// Writes text on standard output; false when it cannot be written in full.
bool write_stdout(std::string_view text) {
  // fwrite may only fill the buffer, so a full disk can first show in the flush.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace

std::string_view version_line() {
  return VERSION_LINE;
}

int print(std::string_view command, std::string_view text) {
  if (write_stdout(text)) return 0;
  // A string_view need not end in a null character, hence the explicit length.
  std::fprintf(stderr, "%.*s: cannot write on standard output\n", static_cast<int>(command.size()),
               command.data());
  return 1;
}

std::optional<int> answer_help_or_version(std::string_view command, std::string_view help, int argc,
                                          char** argv) {
  // Exactly one argument is required; with more, the program handles them itself.
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "-h") return print(command, help);
  if (!argument.starts_with("--")) return std::nullopt;
  const std::string_view name = argument.substr(2);
  if (abbreviates(name, "help")) return print(command, help);
  if (abbreviates(name, "version")) return print(command, VERSION_LINE);
  return std::nullopt;
}

}  // namespace zolvek::cli
