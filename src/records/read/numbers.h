// The plain decimal number, each of its rules once: where it ends, its digits
// eight at a time, its exact conversion and the fast path to it.
//
// A plain number is [sign] digits [. digits] [E|e [sign] digits], with at
// least one digit before the exponent, followed by a byte that ends a value
// (blank, tab, comma, slash, LF, or CR directly before LF).
//
// Conversion is exact: digits and a power of ten that doubles hold exactly
// (at most 19 digits forming a whole number up to 2^53, a power of ten from
// 10^-22 to 10^22) give the correctly rounded double by one multiplication
// or division (exact_value); anything else goes to std::from_chars. A single
// is rounded from that double unless the double lies exactly halfway
// between two singles, or outside the normal singles; then from_chars of the
// single decides. A number that from_chars cannot take (out of range) is not
// plain.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zolvek::records {
namespace plain {

inline unsigned digit_at(const char* p) {
  return static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
}

// Whether the byte at p (p < end) ends a value: a CR only when an LF follows.
inline bool ends_value(const char* p, const char* end) {
  switch (*p) {
    case ' ':
    case '\t':
    case ',':
    case '/':
    case '\n':
      return true;
    case '\r':
      return p + 1 < end && p[1] == '\n';
    default:
      return false;
  }
}

// Eight bytes from p, the first in the lowest byte.
inline std::uint64_t load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}

// The whole number of eight digit values (0 to 9, one a byte, the first in
// the lowest byte): pairs, then fours, then all eight, each by one product.
inline std::uint64_t eight_digits(std::uint64_t lanes) {
  lanes = (lanes * (10 * 256 + 1)) >> 8;
  lanes = ((lanes & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return ((lanes & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

inline constexpr std::array<std::uint64_t, 9> WHOLE_POW10 = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the decimal digits at p (within [p, end)) to whole (modulo 2^64)
// and returns the first byte behind them. Eight bytes at a time while eight
// lie before end: a byte is a digit when its value less '0' is below 10 (the
// borrow of a byte below '0' reaches only bytes behind it).
inline const char* take_digits(const char* p, const char* end, std::uint64_t& whole) {
  constexpr std::uint64_t ZEROS = 0x3030303030303030;
  constexpr std::uint64_t TO_HIGH_BIT = 0x7676767676767676;  // 10 + 0x76 = 0x80
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
  while (end - p >= 8) {
    const std::uint64_t values = load8(p) - ZEROS;
    const std::uint64_t others = (values | (values + TO_HIGH_BIT)) & HIGH_BITS;
    if (others != 0) {
      const int count = std::countr_zero(others) / 8;
      if (count > 0) {  // the digits moved to the top, zeros before them
        whole = whole * WHOLE_POW10[static_cast<std::size_t>(count)] +
                eight_digits(values << (64 - 8 * count));
      }
      return p + count;
    }
    whole = whole * WHOLE_POW10[8] + eight_digits(values);
    p += 8;
    if (p == end || digit_at(p) >= 10) return p;  // the usual eight decimals
  }
  for (unsigned d; p < end && (d = digit_at(p)) < 10; ++p) whole = whole * 10 + d;
  return p;
}

inline constexpr std::array<double, 23> EXACT_POW10 = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int MOST_DIGITS = 19;  // any 19 digits fit in 64 bits
inline constexpr std::uint64_t EXACT_WHOLE = std::uint64_t{1} << 53;
static_assert(FLT_EVAL_METHOD == 0, "each product and quotient must be rounded to double once");

// The double of the whole number `whole` (at most 2^53) times 10^power
// (|power| <= 22), correctly rounded: one exact product or quotient.
inline double exact_value(std::uint64_t whole, std::ptrdiff_t power, bool negative) {
  double wide = static_cast<double>(static_cast<std::int64_t>(whole));
  wide = power < 0 ? wide / EXACT_POW10[static_cast<std::size_t>(-power)]
                   : wide * EXACT_POW10[static_cast<std::size_t>(power)];
  // The sign by its bit, not by a branch: signs in a row follow no rule.
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(wide) ^
                               (std::uint64_t{negative} << 63));
}

// eight_digits of each of an even count of lanes: two at a time in one
// vector where SSE2 is there (any x86-64), by the same steps: pairs by a
// 16-bit product, fours by a multiply-add, all eight by a 32-bit product.
template <std::size_t N>
inline std::array<std::uint64_t, N> eight_digits_each(const std::array<std::uint64_t, N>& lanes) {
  static_assert(N % 2 == 0);
  std::array<std::uint64_t, N> wholes;
#if defined(__SSE2__)
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i ten = _mm_set1_epi16(10);
  const __m128i hundred_one = _mm_set1_epi32((1 << 16) | 100);
  const __m128i ten_thousand = _mm_set1_epi64x(10000);
  for (std::size_t i = 0; i < N; i += 2) {
    const __m128i v =
        _mm_set_epi64x(static_cast<long long>(lanes[i + 1]), static_cast<long long>(lanes[i]));
    const __m128i pairs =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(v, low_bytes), ten), _mm_srli_epi16(v, 8));
    const __m128i fours = _mm_madd_epi16(pairs, hundred_one);
    const __m128i eights =
        _mm_add_epi64(_mm_mul_epu32(fours, ten_thousand), _mm_srli_epi64(fours, 32));
    wholes[i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    wholes[i + 1] =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(eights, eights)));
  }
#else
  for (std::size_t i = 0; i < N; ++i) wholes[i] = eight_digits(lanes[i]);
#endif
  return wholes;
}

// The whole number of the first n (0 to 8) digits at p (eight bytes readable).
inline std::uint64_t digits_at(const char* p, int n) {
  constexpr std::uint64_t ZEROS = 0x3030303030303030;
  if (n == 0) return 0;
  return eight_digits((load8(p) - ZEROS) << (64 - 8 * n));
}

// The cold way: std::from_chars on [first, last) of a plain number (a
// leading plus sign already dropped). False when it cannot take the text.
bool from_chars_exact(const char* first, const char* last, double& value);
bool from_chars_exact(const char* first, const char* last, float& value);

// The item from the correctly rounded double of the text; false when the
// single must be converted from the text itself.
inline bool narrow(double wide, double& item) {
  item = wide;
  return true;
}
inline bool narrow(double wide, float& item) {
  constexpr std::uint64_t LOW_BITS = (std::uint64_t{1} << 29) - 1;  // below a single's last bit
  constexpr std::uint64_t HALF = std::uint64_t{1} << 28;
  const double magnitude = wide < 0 ? -wide : wide;
  if (magnitude != 0 && (magnitude < FLT_MIN || magnitude > FLT_MAX)) return false;
  if ((std::bit_cast<std::uint64_t>(wide) & LOW_BITS) == HALF) return false;
  item = static_cast<float>(wide);
  return true;
}

}  // namespace plain

// The plain number at p, within [p, end): where it ends (at the byte that
// ends it), its value in `value`; nullptr when it is not plain.
template <typename T>
[[gnu::always_inline]] inline const char* plain_number(const char* p, const char* end, T& value) {
  using namespace plain;
  const char* const start = p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const sign_end = p;
  std::uint64_t whole = 0;
  p = take_digits(p, end, whole);
  std::ptrdiff_t digits = p - sign_end;
  std::ptrdiff_t fraction = 0;
  if (p < end && *p == '.') {
    const char* const fraction_start = ++p;
    p = take_digits(p, end, whole);
    fraction = p - fraction_start;
    digits += fraction;
  }
  if (digits == 0) return nullptr;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponent_negative = false;
    if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    const char* const exponent_start = p;
    for (unsigned d; p < end && (d = digit_at(p)) < 10; ++p) {
      if (exponent < 100000) exponent = exponent * 10 + static_cast<int>(d);
    }
    if (p == exponent_start) return nullptr;
    if (exponent_negative) exponent = -exponent;
  }
  if (p == end || !ends_value(p, end)) return nullptr;

  const std::ptrdiff_t power = exponent - fraction;
  if (digits <= MOST_DIGITS && whole <= EXACT_WHOLE && power >= -22 && power <= 22) [[likely]] {
    if (narrow(exact_value(whole, power, negative), value)) return p;
  }
  return from_chars_exact(*start == '+' ? start + 1 : start, p, value) ? p : nullptr;
}

}  // namespace zolvek::records
