// Command-line arguments of the calibration commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/io/failure.h"

namespace zolvek::calibration {

// A whole number that fits a 32-bit signed integer: optional sign, then digits.
std::optional<int> parse_integer(std::string_view text);
// A decimal number (optional sign, digits with an optional point, an optional
// exponent), or an infinity, that fits a single-precision number; a number
// too small for a single is zero, as the records read it.
std::optional<float> parse_single(std::string_view text);

// Ends the run with records::USAGE_STATUS and the line
// "<command>: <problem>; usage: <command> <synopsis>" on standard error.
[[noreturn]] void usage_error(std::string_view command, std::string_view synopsis,
                              std::string_view problem);

// The arguments after the command's name; a usage error unless there are `count`.
std::vector<std::string_view> command_arguments(std::string_view command, std::string_view synopsis,
                                                int argc, char** argv, std::size_t count);

// The integer argument NAME, or a usage error.
int integer_argument(std::string_view command, std::string_view synopsis, std::string_view name,
                     std::string_view text);

}  // namespace zolvek::calibration
