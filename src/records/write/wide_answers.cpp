// The wide answer record.
#include "records/write/wide_answers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zolvek::records::wide_answers {
namespace {

// `value` with `decimals` decimals right-aligned in `width` columns at out.
// std::to_chars gives the exact decimal expansion rounded ties to even.
template <typename Real>
char* put_field(char* out, Real value, int width, int decimals) {
  // A finite number too long for these 64 characters makes to_chars report an error, which ends in
  // asterisks below. Such a text could not fit the field anyway.
  std::array<char, 64> text;
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::fixed, decimals);
  const char* begin = text.data();
  // The error is tested first, since after a failure the buffer holds no usable text.
  if (error == std::errc() && *begin == '-' &&
      std::all_of(begin + 1, static_cast<const char*>(end),
                  [](char c) { return c == '0' || c == '.'; })) {
    ++begin;  // -0.000 shows as 0.000
  }
  // A field of no decimals keeps its point.
  const int length = static_cast<int>(end - begin) + (decimals == 0 ? 1 : 0);
  // The finite test is needed because "inf" and "nan" are short enough to pass the width test.
  if (error != std::errc() || !std::isfinite(value) || length > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
  } else {
    char* const field_end = out + width;
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    // With no decimals the copy stops one column short, for the point: -12 in 6 columns has length
    // 4, so two blanks, "-12", then '.'.
    std::memcpy(out + width - length, begin, static_cast<std::size_t>(end - begin));
    if (decimals == 0) field_end[-1] = '.';
  }
  return out + width;
}

char* put_gap(char* out) {
  std::memset(out, ' ', GAP);
  return out + GAP;
}

}  // namespace

char* put_answers(char* out, std::span<const double> LAT, std::span<const double> LON,
                  std::span<const float> VAL, int decimals, std::string_view record_end) {
  // LAT alone sets the count. Each pass advances out by record_length(decimals) +
  // record_end.size(), room the caller must provide.
  for (std::size_t i = 0; i < LAT.size(); ++i) {
    out = put_gap(put_field(out, LAT[i], LAT_WIDTH, COORDINATE_DECIMALS));
    out = put_gap(put_field(out, LON[i], LON_WIDTH, COORDINATE_DECIMALS));
    out = put_field(out, VAL[i], value_width(decimals), decimals);
    out = std::copy(record_end.begin(), record_end.end(), out);
  }
  return out;
}

std::string unread_answer(int decimals) {
  std::string record(record_length(decimals), '*');
  // With 3 decimals the record has 40 characters, and the gaps are columns 12 to 14 and 28 to 30,
  // counted from 0.
  std::fill_n(record.begin() + LAT_WIDTH, GAP, ' ');
  std::fill_n(record.begin() + LAT_WIDTH + GAP + LON_WIDTH, GAP, ' ');
  return record;
}

}  // namespace zolvek::records::wide_answers
