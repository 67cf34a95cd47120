// The command-line conventions that every program of the project shares:
// --help and --version, each recognised only as the sole argument.
#pragma once

#include <optional>
#include <string_view>

namespace zolvek::cli {

// With --help or --version as the only argument, writes the usage text
// `help` (ending with a line feed) or the version line "zolvek <version>" on
// standard output and returns the program's exit status:
// 0, or 1 (with a line on standard error) when standard output cannot take
// it. Otherwise returns nothing and the program goes on with its arguments.
std::optional<int> answer_help_or_version(std::string_view command, std::string_view help, int argc,
                                          char** argv);

}  // namespace zolvek::cli
