#include "calculator/number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

namespace zolvek::calculator {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The bytes from `at` that are decimal digits.
std::size_t digits_from(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

bool consume(std::string_view text, std::size_t& at, std::string_view mark) {
  if (text.substr(at, mark.size()) != mark) return false;
  at += mark.size();
  return true;
}

template <std::size_t count>
bool consume_any(std::string_view text, std::size_t& at,
                 const std::array<std::string_view, count>& marks) {
  for (std::string_view mark : marks)
    if (consume(text, at, mark)) return true;
  return false;
}

// The marks of degrees, minutes and seconds, ASCII and Unicode (UTF-8).
constexpr std::array<std::string_view, 2> degree_marks{"d", "\u00b0"};
constexpr std::array<std::string_view, 2> minute_marks{"'", "\u2032"};
constexpr std::array<std::string_view, 3> second_marks{"\"", "\u2033", "''"};

// [digits] [. [digits]] [e|E [sign] digits], at least one digit before the exponent.
// Where the digits with at most one point at the start of `text` end, and
// whether they hold a digit.
struct Mantissa {
  std::size_t end = 0;
  bool has_digit = false;
};

Mantissa mantissa_of(std::string_view text) {
  std::size_t at = digits_from(text, 0);
  std::size_t digits = at;
  if (at < text.size() && text[at] == '.') {
    std::size_t fraction = digits_from(text, at + 1);
    digits += fraction;
    at += 1 + fraction;
  }
  return {at, digits > 0};
}

bool is_decimal(std::string_view text) {
  auto [at, has_digit] = mantissa_of(text);
  if (!has_digit) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent = digits_from(text, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

// One part of an angle: digits, and a fraction (. digits) only in the last part.
struct Part {
  std::string_view whole;
  std::string_view fraction;  // without the point; empty for none
  std::string_view text() const {
    return {whole.data(), fraction.empty() ? whole.size() : whole.size() + 1 + fraction.size()};
  }
};

std::optional<Part> read_part(std::string_view text, std::size_t& at) {
  std::size_t whole = digits_from(text, at);
  if (whole == 0) return std::nullopt;
  Part part{text.substr(at, whole), {}};
  at += whole;
  if (at < text.size() && text[at] == '.') {
    std::size_t fraction = digits_from(text, at + 1);
    if (fraction == 0) return std::nullopt;
    part.fraction = text.substr(at + 1, fraction);
    at += 1 + fraction;
  }
  return part;
}

// The parts of an angle in one of its forms: D:M, D:M:S, Dd, DdM', DdM'S["].
// Only the last part may have a fraction.
struct Angle {
  std::array<Part, 3> parts;
  int count = 0;
};

std::optional<Angle> read_angle(std::string_view text) {
  Angle angle;
  std::size_t at = 0;
  auto part = [&]() {
    std::optional<Part> read = read_part(text, at);
    if (read) angle.parts[angle.count++] = *read;
    return read.has_value();
  };
  if (!part()) return std::nullopt;
  if (consume(text, at, ":")) {
    if (!part()) return std::nullopt;
    if (consume(text, at, ":") && !part()) return std::nullopt;
  } else if (consume_any(text, at, degree_marks)) {
    if (at < text.size()) {
      if (!part() || !consume_any(text, at, minute_marks)) return std::nullopt;
      if (at < text.size()) {
        if (!part()) return std::nullopt;
        consume_any(text, at, second_marks);
      }
    }
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  for (int i = 0; i + 1 < angle.count; ++i)
    if (!angle.parts[i].fraction.empty()) return std::nullopt;
  return angle;
}

std::optional<double> decimal_value(std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;

// a * b + c when it stays within 53 bits.
std::optional<std::uint64_t> mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (a > (exact_limit - c) / b) return std::nullopt;
  return a * b + c;
}

std::optional<std::uint64_t> whole_number(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    std::optional<std::uint64_t> next = mul_add(value, 10, static_cast<std::uint64_t>(c - '0'));
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

// The exact rational of the angle as one division of two integers of at most
// 53 bits; nullopt when they do not fit.
std::optional<double> exact_angle(const Angle& angle) {
  std::optional<std::uint64_t> numerator = 0;
  std::optional<std::uint64_t> denominator = 1;
  for (int i = 0; i < angle.count && numerator && denominator; ++i) {
    std::optional<std::uint64_t> whole = whole_number(angle.parts[i].whole);
    if (!whole) return std::nullopt;
    std::uint64_t base = i == 0 ? 1 : 60;
    numerator = mul_add(*numerator, base, *whole);
    denominator = mul_add(*denominator, base, 0);
  }
  std::string_view fraction = angle.parts[angle.count - 1].fraction;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  for (char c : fraction) {
    if (!numerator || !denominator) break;
    numerator = mul_add(*numerator, 10, static_cast<std::uint64_t>(c - '0'));
    denominator = mul_add(*denominator, 10, 0);
  }
  if (!numerator || !denominator) return std::nullopt;
  return static_cast<double>(*numerator) / static_cast<double>(*denominator);
}

// D + (M + S / 60) / 60, or D + M / 60, from the doubles of the parts.
std::optional<double> rounded_angle(const Angle& angle) {
  std::array<double, 3> values{};
  for (int i = 0; i < angle.count; ++i) {
    std::optional<double> value = decimal_value(angle.parts[i].text());
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  if (angle.count == 3) return values[0] + (values[1] + values[2] / 60.0) / 60.0;
  if (angle.count == 2) return values[0] + values[1] / 60.0;
  return values[0];
}

std::variant<double, Problem> angle_value(const Angle& angle) {
  for (int i = 1; i < angle.count; ++i) {
    std::optional<std::uint64_t> whole = whole_number(angle.parts[i].whole);
    if (!whole || *whole >= 60) return Problem::minutes_or_seconds_over_59;
  }
  if (angle.count == 1) {
    std::optional<double> degrees = decimal_value(angle.parts[0].text());
    if (!degrees) return Problem::out_of_range;
    return *degrees;
  }
  if (std::optional<double> exact = exact_angle(angle)) return *exact;
  if (std::optional<double> rounded = rounded_angle(angle)) return *rounded;
  return Problem::out_of_range;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_logical(std::string_view text) {
  constexpr std::array<std::string_view, 10> spellings{"t",   "f",    ".t",    ".f",     ".t.",
                                                       ".f.", "true", "false", ".true.", ".false."};
  for (std::string_view spelling : spellings)
    if (equals_ignoring_case(text, spelling)) return true;
  return false;
}

// digits [. digits] followed by d, D, q or Q, an optional sign and digits.
bool has_d_or_q_exponent(std::string_view body) {
  auto [at, has_digit] = mantissa_of(body);
  if (!has_digit || at >= body.size()) return false;
  if (std::string_view("dDqQ").find(body[at]) == std::string_view::npos) return false;
  ++at;
  if (at < body.size() && (body[at] == '+' || body[at] == '-')) ++at;
  return at + digits_from(body, at) == body.size();
}

// digits , digits (and perhaps more groups): a number written with a decimal comma.
bool has_decimal_comma(std::string_view body) {
  if (body.empty() || !is_digit(body.front()) || !is_digit(body.back())) return false;
  bool comma = false;
  for (char c : body) {
    if (c == ',')
      comma = true;
    else if (!is_digit(c))
      return false;
  }
  return comma;
}

// Why a text that is neither a decimal nor an angle is refused.
Problem refusal(std::string_view text, std::string_view body) {
  if (text.find('/') != std::string_view::npos) return Problem::slash;
  if (std::size_t digits = digits_from(text, 0);
      digits > 0 && digits < text.size() && text[digits] == '*')
    return Problem::repeat_count;
  if (is_logical(text)) return Problem::logical;
  if (has_d_or_q_exponent(body)) return Problem::d_or_q_exponent;
  if (has_decimal_comma(body)) return Problem::decimal_comma;
  return Problem::not_a_number;
}

Hemisphere hemisphere_of(char c) {
  switch (c) {
    case 'N':
      return Hemisphere::north;
    case 'S':
      return Hemisphere::south;
    case 'E':
      return Hemisphere::east;
    case 'W':
      return Hemisphere::west;
    default:
      return Hemisphere::none;
  }
}

// Whether the eight bytes at p are all digits, and then their number: the
// digits' values combined in pairs, fours and eights by three products.
bool eight_digits(const char* p, std::uint32_t& number) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0u, threes = 0x3030303030303030u;
  if ((bytes & high) != threes || ((bytes + 0x0606060606060606u) & high) != threes) return false;
  bytes = (bytes & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;      // 10 * 2^8 + 1
  bytes = (bytes & 0x00FF00FF00FF00FFu) * 6553601 >> 16;  // 100 * 2^16 + 1
  number = static_cast<std::uint32_t>((bytes & 0x0000FFFF0000FFFFu) * 42949672960001u >>
                                      32);  // 10^4 * 2^32 + 1
  return true;
}

// 10^0 to 10^22, each exact in a double.
constexpr std::array<double, 23> exact_powers_of_ten = [] {
  std::array<double, 23> powers{};
  double power = 1.0;
  for (double& p : powers) {
    p = power;
    power *= 10.0;
  }
  return powers;
}();

}  // namespace

PlainDecimal read_plain_decimal_prefix(std::string_view text) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (p < last && (*p == '-' || *p == '+')) ++p;
  const char* const body = p;
  std::uint64_t integer = 0;  // modulo 2^64: used only where it has at most 19 digits
  const auto digits_on = [&] {
    const char* from = p;
    for (std::uint32_t eight = 0; last - p >= 8 && eight_digits(p, eight); p += 8)
      integer = integer * 100'000'000 + eight;
    for (; p < last && is_digit(*p); ++p)
      integer = integer * 10 + static_cast<std::uint64_t>(*p - '0');
    return static_cast<std::size_t>(p - from);
  };
  std::size_t digits = digits_on(), scale = 0;
  if (p < last && *p == '.') {
    ++p;
    scale = digits_on();
    digits += scale;
  }
  if (digits == 0) return {static_cast<std::size_t>(p - first), std::nullopt};
  const bool exponent = p < last && (*p == 'e' || *p == 'E');
  if (exponent) {
    const char* const mark = p++;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* const exponent_digits = p;
    while (p < last && is_digit(*p)) ++p;
    if (p == exponent_digits) return {static_cast<std::size_t>(mark - first), std::nullopt};
  }
  const std::size_t end = static_cast<std::size_t>(p - first);
  if (exponent || digits > 19 || integer > exact_limit || scale >= exact_powers_of_ten.size()) {
    // Any decimal the one division does not serve: from_chars, as read_number.
    std::optional<double> value = decimal_value({body, static_cast<std::size_t>(p - body)});
    if (value && negative) *value = -*value;
    return {end, value};
  }
  const double value = static_cast<double>(integer) / exact_powers_of_ten[scale];
  return {end, negative ? -value : value};
}

std::optional<double> read_plain_decimal(std::string_view text) {
  const PlainDecimal read = read_plain_decimal_prefix(text);
  if (read.end != text.size()) return std::nullopt;
  return read.value;
}

std::variant<Coordinate, Problem> read_number(std::string_view text) {
  if (text.empty()) return Problem::empty_field;
  Coordinate coordinate;
  std::string_view body = text;
  // A letter in front, or else at the end: E ends a number only when no
  // digits follow it, so 5E is 5 east and 5E3 is 5000.
  if ((coordinate.hemisphere = hemisphere_of(body.front())) != Hemisphere::none) {
    body.remove_prefix(1);
  } else if ((coordinate.hemisphere = hemisphere_of(body.back())) != Hemisphere::none) {
    body.remove_suffix(1);
  }
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    if (coordinate.hemisphere != Hemisphere::none) return Problem::sign_with_hemisphere;
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (is_decimal(body)) {
    std::optional<double> value = decimal_value(body);
    if (!value) return Problem::out_of_range;
    coordinate.value = *value;
  } else if (std::optional<Angle> angle = read_angle(body)) {
    std::variant<double, Problem> value = angle_value(*angle);
    if (const Problem* problem = std::get_if<Problem>(&value)) return *problem;
    coordinate.value = std::get<double>(value);
    coordinate.angle_form = true;
  } else {
    return refusal(text, body);
  }
  if (negative || coordinate.hemisphere == Hemisphere::south ||
      coordinate.hemisphere == Hemisphere::west)
    coordinate.value = -coordinate.value;
  return coordinate;
}

}  // namespace zolvek::calculator
