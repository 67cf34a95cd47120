// The command-line conventions that every program of the project shares:
// --help (also -h) and --version.
#pragma once

#include <optional>
#include <string_view>

namespace zolvek::cli {

// Writes `text` (the help, ending with a line feed, or version_line()) on
// standard output and returns the program's exit status: 0, or 1 (with a
// line on standard error) when standard output cannot take it.
int print(std::string_view command, std::string_view text);

// "zolvek <version>\n", the same for every program.
std::string_view version_line();

// For the programs without options: with --help, -h or --version (or a
// prefix of either long name: --he, --v) as the only argument, prints the help or the version line
// and returns the exit status. Otherwise returns nothing and the program goes on with its
// arguments.
std::optional<int> answer_help_or_version(std::string_view command, std::string_view help, int argc,
                                          char** argv);

}  // namespace zolvek::cli
