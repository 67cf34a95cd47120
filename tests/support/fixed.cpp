#include "support/fixed.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "records/write/answer_format.h"

namespace zolvek::test_support {
namespace {

// The product's 128-bit type and digit pairs: one definition of each.
using records::answer_format::DIGIT_PAIRS;
using records::answer_format::uint128;

// Fast path limits: 10^d < 2^30 and a 53-bit significand, so m * 10^d < 2^83,
// and m * 10^d * 2^e < 2^127 for every e up to 44 (magnitudes below 2^97).
constexpr int FAST_DECIMALS = 9;
constexpr int FAST_EXPONENT = 44;
// Every integer below 2^128 has at most 39 decimal digits.
constexpr int UINT128_DIGITS = 39;

constexpr auto POWERS_OF_TEN = [] {
  std::array<uint128, UINT128_DIGITS> powers{};
  uint128 power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

char* asterisks(char* out, int width) {
  std::memset(out, '*', static_cast<std::size_t>(width));
  return out + width;
}

// round(m * 10^decimals * 2^e), ties to even, for e <= FAST_EXPONENT.
uint128 scaled_and_rounded(std::uint64_t m, int e, int decimals) {
  uint128 scaled = static_cast<uint128>(m) * POWERS_OF_TEN[static_cast<std::size_t>(decimals)];
  if (e >= 0) return scaled << e;
  int shift = -e;
  if (shift >= 128) return 0;  // m * 10^d * 2^e < 2^-45, far below one half
  uint128 quotient = scaled >> shift;
  uint128 remainder = scaled - (quotient << shift);
  uint128 half = static_cast<uint128>(1) << (shift - 1);
  // Branch-free: the halves are unpredictable.
  bool round_up = (remainder > half) | ((remainder == half) & ((quotient & 1) != 0));
  return quotient + round_up;
}

// Writes the `count` lowest decimal digits of units right to left, ending at
// p; returns the first character written and leaves the higher digits in units.
template <typename Unsigned>
char* low_digits(char* p, Unsigned& units, int count) {
  for (; count >= 2; count -= 2) {
    auto pair = static_cast<std::size_t>(units % 100);
    units /= 100;
    p -= 2;
    std::memcpy(p, &DIGIT_PAIRS[2 * pair], 2);
  }
  if (count == 1) {
    *--p = static_cast<char>('0' + static_cast<int>(units % 10));
    units /= 10;
  }
  return p;
}

// Writes units (the value times 10^decimals) right to left, ending at `end`:
// the decimals, the point, the integer digits; returns the first character.
template <typename Unsigned>
char* digits_before(char* end, Unsigned units, int decimals) {
  char* p = low_digits(end, units, decimals);
  *--p = '.';
  while (units >= 100) p = low_digits(p, units, 2);
  if (units >= 10) return low_digits(p, units, 2);
  *--p = static_cast<char>('0' + static_cast<int>(units));
  return p;
}

// The field of a value given as a sign and its rounded units.
char* put_units(char* out, bool negative, uint128 units, int width, int decimals) {
  bool minus = negative && units != 0;
  int integer_room = width - decimals - 1 - (minus ? 1 : 0);
  if (integer_room < 1) return asterisks(out, width);
  int digit_room = integer_room + decimals;
  if (digit_room < UINT128_DIGITS && units >= POWERS_OF_TEN[static_cast<std::size_t>(digit_room)])
    return asterisks(out, width);
  char* end = out + width;
  char* p = units <= UINT64_MAX ? digits_before(end, static_cast<std::uint64_t>(units), decimals)
                                : digits_before(end, units, decimals);
  if (minus) *--p = '-';
  while (p > out) *--p = ' ';
  return end;
}

// Exact conversion for whatever the fast path does not cover: the C++
// library's correctly rounded fixed notation (ties to even on the exact value).
char* put_general(char* out, double value, int width, int decimals) {
  // A double's integer part has at most 309 digits.
  std::string text(1 + 309 + 1 + static_cast<std::size_t>(decimals), ' ');
  auto result = std::to_chars(text.data() + 1, text.data() + text.size(), std::fabs(value),
                              std::chars_format::fixed, decimals);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  if (decimals == 0) text += '.';
  bool nonzero = text.find_first_of("123456789") != std::string::npos;
  std::string_view shown(text);
  if (std::signbit(value) && nonzero)
    text[0] = '-';
  else
    shown.remove_prefix(1);
  if (shown.size() > static_cast<std::size_t>(width)) return asterisks(out, width);
  std::size_t blanks = static_cast<std::size_t>(width) - shown.size();
  std::memset(out, ' ', blanks);
  std::memcpy(out + blanks, shown.data(), shown.size());
  return out + width;
}

}  // namespace

char* put_fixed(char* out, double value, int width, int decimals) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // Infinity and NaN have no digits to show.
  if (biased_exponent == 0x7FF) return asterisks(out, width);
  // value = m * 2^e exactly.
  std::uint64_t m = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  int e = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
  if (decimals > FAST_DECIMALS || e > FAST_EXPONENT)
    return put_general(out, value, width, decimals);
  return put_units(out, negative, scaled_and_rounded(m, e, decimals), width, decimals);
}

char* put_fixed(char* out, float value, int width, int decimals) {
  // Widening is exact, so the double's rounding is the single's.
  return put_fixed(out, static_cast<double>(value), width, decimals);
}

}  // namespace zolvek::test_support
