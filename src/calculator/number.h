// One field read as a coordinate or a height: a plain decimal or degrees,
// minutes and seconds, with an optional hemisphere letter.
//
// Plain decimals go to std::from_chars, which gives the double nearest to the
// decimal. Degrees, minutes and seconds are the exact rational
// (((D * 60 + M) * 60 + S) * 10^k + F) / (3600 * 10^k), F the k digits of the
// last part's fraction (trailing zeros dropped), as one division of two
// integers of at most 53 bits: then the nearest double too (every angle of up
// to 15 digits, as 359d59'59.999999999"). Longer ones are evaluated as
// D + (M + S / 60) / 60 from the doubles of their parts, rounded at each of
// the four operations; degrees-minutes likewise with 60 for 3600 and
// D + M / 60 for the fallback. The sign or S, W is applied last.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "calculator/reading.h"

namespace zolvek::calculator {

enum class Hemisphere { none, north, south, east, west };

struct Coordinate {
  double value = 0.0;
  Hemisphere hemisphere = Hemisphere::none;
  bool angle_form = false;  // written with a degree mark or colons
};

// The field's text (the content of a quoted field) read, or what is wrong.
std::variant<Coordinate, Problem> read_number(std::string_view text);

// The plain decimal ([sign] digits [. digits] [e|E [sign] digits]) at the
// start of `text`, read up to the first byte that cannot continue it: where
// it ends, and its value as read_number gives it for a field of exactly
// those bytes (the same double), or nullopt where there is no plain decimal
// (no digit, an exponent without digits) or it lies beyond the double range
// (read_number tells what is wrong with those). A decimal of at most 19
// digits, whose integer of digits is at most 2^53 and whose fraction has at
// most 22 digits, is that integer divided by a power of ten that a double
// holds exactly: one correctly rounded division, the nearest double as
// from_chars gives it.
struct PlainDecimal {
  std::size_t end = 0;
  std::optional<double> value;
};
PlainDecimal read_plain_decimal_prefix(std::string_view text);

// The value of a field that is a plain decimal, as read_number gives it;
// nullopt for any other text.
std::optional<double> read_plain_decimal(std::string_view text);

}  // namespace zolvek::calculator
