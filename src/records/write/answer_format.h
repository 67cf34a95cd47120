// The answer file's three fixed-point fields, each exactly as the tests'
// reference put_fixed (tests/support/fixed.h) writes it, by a routine
// specialised for its width and decimals: the latitude (double, 11 columns,
// 8 decimals), the longitude (double, 12, 8) and the value (single, 6, 3).
//
// The rounding is exact: the stored value m * 2^e times 10^d is formed in
// integer arithmetic (128 bits for a double, 64 for a single) and rounded to
// the nearest whole number, ties to even. Every magnitude at or above the
// power of two that bounds the widest text is asterisks at once, so the
// products never overflow; infinities and NaN fall under that test too.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zolvek::records {
namespace answer_format {

__extension__ typedef unsigned __int128 uint128;

constexpr std::uint64_t pow10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The smallest k with 2^k >= 10^n: a magnitude of 2^k or more cannot show.
constexpr int bound_exponent(int n) {
  int k = 0;
  while ((std::uint64_t{1} << k) < pow10(n)) ++k;
  return k;
}

// "00" to "99".
inline constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The part before the point of a field whose whole units are w (below
// 1000), right-aligned in four columns: PREFIXES[minus][w], "   0" to " 999"
// and "  -0" to "-999".
inline constexpr auto PREFIXES = [] {
  std::array<std::array<std::array<char, 4>, 1000>, 2> prefixes{};
  for (std::size_t minus = 0; minus < 2; ++minus) {
    for (std::size_t w = 0; w < 1000; ++w) {
      std::array<char, 4>& text = prefixes[minus][w];
      text = {' ', ' ', ' ', ' '};
      std::size_t at = 4;
      std::size_t rest = w;
      do {
        text[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      if (minus != 0) text[at - 1] = '-';
    }
  }
  return prefixes;
}();

// The eight digits of value (below 10^8), the first in the lowest byte: two
// halves of four digits in 32-bit lanes, then pairs in 16-bit lanes, then
// single digits in bytes, each split by a product and a shift.
inline std::uint64_t eight_digit_text(std::uint32_t value) {
  const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  // x / 100 = (x * 10486) >> 20 for x below 10000.
  const std::uint64_t high_pairs = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = high_pairs | ((halves - 100 * high_pairs) << 16);
  // x / 10 = (x * 103) >> 10 for x below 100.
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  const std::uint64_t digits = tens | ((pairs - 10 * tens) << 8);
  std::uint64_t text = digits | 0x3030303030303030;
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  return text;
}

// Writes the COUNT lowest digits of value ending at end; returns the first.
template <int COUNT>
[[gnu::always_inline]] inline char* low_digits(char* end, std::uint64_t value) {
  if constexpr (COUNT >= 2) {
    std::memcpy(end - 2, &DIGIT_PAIRS[2 * (value % 100)], 2);
    return low_digits<COUNT - 2>(end - 2, value / 100);
  } else if constexpr (COUNT == 1) {
    end[-1] = static_cast<char>('0' + value % 10);
    return end - 1;
  } else {
    return end;
  }
}

// The field of WIDTH columns for a sign and the rounded units (the value
// times 10^DECIMALS).
template <int WIDTH, int DECIMALS>
[[gnu::always_inline]] inline char* put_units(char* out, bool negative, std::uint64_t units) {
  // Room for a minus sign and one digit; at most three integer digits.
  constexpr int WHOLE_COLUMNS = WIDTH - 1 - DECIMALS;
  static_assert(WHOLE_COLUMNS >= 2 && WHOLE_COLUMNS <= 3);
  const bool minus = negative && units != 0;
  // A zero fits either way, so the sign alone chooses the limit.
  if (units >= pow10(WIDTH - 1) / (negative ? 10 : 1)) {
    std::memset(out, '*', WIDTH);
    return out + WIDTH;
  }
  const std::uint64_t whole = units / pow10(DECIMALS);
  const std::uint64_t fraction = units - whole * pow10(DECIMALS);
  std::memcpy(out, &PREFIXES[minus][whole][4 - WHOLE_COLUMNS], WHOLE_COLUMNS);
  out[WHOLE_COLUMNS] = '.';
  char* const end = out + WIDTH;
  if constexpr (DECIMALS == 8) {
    const std::uint64_t text = eight_digit_text(static_cast<std::uint32_t>(fraction));
    std::memcpy(end - 8, &text, 8);
  } else {
    low_digits<DECIMALS>(end, fraction);
  }
  return end;
}

// A double in WIDTH columns with DECIMALS decimals.
template <int WIDTH, int DECIMALS>
[[gnu::always_inline]] inline char* put_double(char* out, double value) {
  constexpr int BOUND = bound_exponent(WIDTH - 1 - DECIMALS);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased >= 1023 + BOUND) {  // |value| >= 2^BOUND, infinity or NaN
    std::memset(out, '*', WIDTH);
    return out + WIDTH;
  }
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  // value = m * 2^-shift with shift >= 53 - BOUND; m * 10^DECIMALS < 2^(53 + 27).
  const int shift = 1075 - (biased == 0 ? 1 : biased);
  static_assert(53 - BOUND > 0 && pow10(DECIMALS) < (std::uint64_t{1} << 40));
  std::uint64_t units = 0;
  if (shift <= 64) [[likely]] {  // |value| >= 2^-11
    // The product moved left so that its whole part is the upper word and
    // the bits below the point fill the lower one.
    const uint128 scaled = static_cast<uint128>(m) * pow10(DECIMALS);
    const auto low = static_cast<std::uint64_t>(scaled);
    const auto high = static_cast<std::uint64_t>(scaled >> 64);
    const int left = 64 - shift;  // 0 to BOUND + 11
    const std::uint64_t quotient = (high << left) | ((low >> 1) >> (63 - left));
    const std::uint64_t below = low << left;
    constexpr std::uint64_t HALF = std::uint64_t{1} << 63;
    units = quotient + (below > HALF - (quotient & 1));  // a tie goes to even
  } else if (shift < 100) {                              // else far below one half
    const uint128 scaled = static_cast<uint128>(m) * pow10(DECIMALS);
    const uint128 quotient = scaled >> shift;
    const uint128 remainder = scaled - (quotient << shift);
    const uint128 half = static_cast<uint128>(1) << (shift - 1);
    const bool up = (remainder > half) | ((remainder == half) & ((quotient & 1) != 0));
    units = static_cast<std::uint64_t>(quotient) + up;
  }
  return put_units<WIDTH, DECIMALS>(out, (bits >> 63) != 0, units);
}

// A single in WIDTH columns with DECIMALS decimals.
template <int WIDTH, int DECIMALS>
[[gnu::always_inline]] inline char* put_single(char* out, float value) {
  constexpr int BOUND = bound_exponent(WIDTH - 1 - DECIMALS);
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased >= 127 + BOUND) {
    std::memset(out, '*', WIDTH);
    return out + WIDTH;
  }
  const std::uint64_t fraction = bits & ((std::uint32_t{1} << 23) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 23);
  // value = m * 2^-shift with shift >= 24 - BOUND; m * 10^DECIMALS < 2^(24 + 14).
  const int shift = 150 - (biased == 0 ? 1 : biased);
  static_assert(24 - BOUND > 0 && pow10(DECIMALS) < (std::uint64_t{1} << 14));
  std::uint64_t units = 0;
  if (shift < 48) {  // else far below one half
    const std::uint64_t scaled = m * pow10(DECIMALS);
    const std::uint64_t quotient = scaled >> shift;
    const std::uint64_t below = scaled << (64 - shift);  // the remainder in the top bits
    constexpr std::uint64_t HALF = std::uint64_t{1} << 63;
    units = quotient + (below > HALF - (quotient & 1));  // a tie goes to even
  }
  return put_units<WIDTH, DECIMALS>(out, (bits >> 31) != 0, units);
}

}  // namespace answer_format

// Each writes exactly its width at out and returns out + width.
[[gnu::always_inline]] inline char* put_latitude(char* out, double value) {
  return answer_format::put_double<11, 8>(out, value);
}
[[gnu::always_inline]] inline char* put_longitude(char* out, double value) {
  return answer_format::put_double<12, 8>(out, value);
}
[[gnu::always_inline]] inline char* put_value(char* out, float value) {
  return answer_format::put_single<6, 3>(out, value);
}

namespace answer_format {

// The answer record: LAT, three blanks, LON, three blanks, VAL.
inline constexpr int GAP = 3;
inline constexpr int ANSWER_LENGTH = 11 + GAP + 12 + GAP + 6;

// One answer record (ANSWER_LENGTH characters) at out; returns its end.
[[gnu::always_inline]] inline char* put_answer(char* out, double LAT, double LON, float VAL) {
  out = put_latitude(out, LAT);
  std::memset(out, ' ', GAP);
  out = put_longitude(out + GAP, LON);
  std::memset(out, ' ', GAP);
  return put_value(out + GAP, VAL);
}

// For each i the answer record of (LAT[i], LON[i], VAL[i]) followed by
// record_end, at out; returns the end. The three spans have one size; out
// has room for that many records of ANSWER_LENGTH + record_end.size().
// Where the processor has AVX2, two records at a time (answer_batch.cpp).
char* put_answers(char* out, std::span<const double> LAT, std::span<const double> LON,
                  std::span<const float> VAL, std::string_view record_end);

// The ways of put_answers, each giving the same bytes: one record at a
// time, or two records' coordinates in the lanes of one 256-bit vector.
enum class AnswerPath { one_by_one, avx2 };
inline constexpr AnswerPath ANSWER_PATHS[] = {AnswerPath::one_by_one, AnswerPath::avx2};
bool supported(AnswerPath path);
char* put_answers(AnswerPath path, char* out, std::span<const double> LAT,
                  std::span<const double> LON, std::span<const float> VAL,
                  std::string_view record_end);

}  // namespace answer_format

}  // namespace zolvek::records
