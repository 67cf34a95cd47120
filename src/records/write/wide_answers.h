// The answer record of a model other than the tool's grid, wide enough that
// every coordinate of the globe and every finite value of a geoid model
// shows: the latitude in 12 columns and the longitude in 13, each with 8
// decimals, and the value with `decimals` decimals in 6 + decimals columns
// (so -9999.5 to 9999.5 at any decimals), three blanks between the fields.
// A field too narrow for its number, an infinity and NaN are asterisks; a
// negative number that rounds to zero shows no sign. The rounding is exact,
// ties to even, as in the fixed record.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zolvek::records::wide_answers {

inline constexpr int LAT_WIDTH = 12;
inline constexpr int LON_WIDTH = 13;
inline constexpr int COORDINATE_DECIMALS = 8;
inline constexpr int GAP = 3;
// The value's decimals: from 0 (the field ends with its point) to 9.
inline constexpr int FEWEST_DECIMALS = 0;
inline constexpr int MOST_DECIMALS = 9;
inline constexpr int DEFAULT_DECIMALS = 3;

constexpr int value_width(int decimals) {
  return 6 + decimals;
}
constexpr std::size_t record_length(int decimals) {
  return static_cast<std::size_t>(LAT_WIDTH + GAP + LON_WIDTH + GAP + value_width(decimals));
}

// For each i the wide record of (LAT[i], LON[i], VAL[i]) followed by
// record_end, at out; returns the end. The three spans have one size.
char* put_answers(char* out, std::span<const double> LAT, std::span<const double> LON,
                  std::span<const float> VAL, int decimals, std::string_view record_end);

// The record whose every field is asterisks (without its record end).
std::string unread_answer(int decimals);

}  // namespace zolvek::records::wide_answers
