/*
 * Turns the calibration commands' argument texts into numbers and ends the run with a usage line
 * when one does not fit. The number parsers return nullopt for a text they refuse, while
 * command_arguments and integer_argument report through usage_error, which does not return.
 */
#include "calibration/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "records/io/failure.h"

namespace zolvek::calibration {
namespace {

// from_chars takes no plus sign.
std::string_view without_plus(std::string_view text) {
  // One plus is dropped, and only before something other than a sign: "+5" becomes "5", but "+-5"
  // keeps its plus and is refused rather than read as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

template <typename T, typename... Format>
std::optional<T> parse_whole(std::string_view text, Format... format) {
  text = without_plus(text);
  T value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, format...);
  // The number must reach the end of the text, so "12x" is refused, as is 2147483648 for a 32-bit
  // int.
  if (error != std::errc{} || stop != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> parse_integer(std::string_view text) {
  return parse_whole<int>(text);
}

std::optional<float> parse_single(std::string_view text) {
  text = without_plus(text);
  float value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars also reads "nan", which is refused here.
  if (stop != end || text.empty() || std::isnan(value)) return std::nullopt;
  // from_chars leaves value unset for both overflow and underflow, so the text is read again as a
  // double: 1e39 is refused, and -1e-50 becomes -0.
  if (error == std::errc::result_out_of_range) {
    // Out of range is either end; as every single is read, an underflow is zero.
    const double wide = std::strtod(std::string(text).c_str(), nullptr);
    if (std::fabs(wide) >= 1) return std::nullopt;
    return std::copysign(0.0f, static_cast<float>(wide));
  }
  if (error != std::errc{}) return std::nullopt;
  return value;
}

void usage_error(std::string_view command, std::string_view synopsis, std::string_view problem) {
  std::string line(command);
  line += ": ";
  line += problem;
  line += "; usage: ";
  line += command;
  line += ' ';
  line += synopsis;
  records::stop_run(line, records::USAGE_STATUS);
}

std::vector<std::string_view> command_arguments(std::string_view command, std::string_view synopsis,
                                                int argc, char** argv, std::size_t count) {
  // The entry at argv[0] is skipped, so argc must be at least 1. A caller that has taken options
  // passes argv moved forward, and the last option value is skipped in place of the command's
  // name.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() != count) {
    usage_error(
        command, synopsis,
        std::to_string(count) + " arguments expected, " + std::to_string(args.size()) + " given");
  }
  return args;
}

int integer_argument(std::string_view command, std::string_view synopsis, std::string_view name,
                     std::string_view text) {
  auto value = parse_integer(text);
  if (!value) {
    usage_error(command, synopsis,
                std::string(name) + " is not a whole number: \"" + std::string(text) + "\"");
  }
  // Reached only with a value, since usage_error ends the run.
  return *value;
}

}  // namespace zolvek::calibration
