// The grid file's usual record, read without a loop over its bytes: one
// plain number of a few digits, [sign] digits [. digits], ended by the
// record's LF or CR LF. The value is the one that the plain-record path of
// the records layer (records/plain_records.h) gives the same record, by the
// same exact division or multiplication.
//
// Such records mostly share one shape (the same sign, digits before and
// after the point and record end): a record is first tested against the
// shape of the one before, eight bytes at a time with a few masks, so that
// where the next record starts does not wait on the conversion of this one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "records/plain_records.h"

namespace zolvek::grid {
namespace record {

inline constexpr std::uint64_t ONES = 0x0101010101010101;

// Eight bytes from p, the first in the lowest byte.
inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// 0xF0 in every byte of w that is not a digit, 0 in every digit byte (no
// carry crosses a byte: the addition sees seven bits).
inline std::uint64_t not_digits(std::uint64_t w) {
  const std::uint64_t x = w ^ (ONES * '0');
  return (x | ((x & (ONES * 0x7F)) + ONES * 6)) & (ONES * 0xF0);
}

// The digits that lead w: 0 to 8.
inline int leading_digits(std::uint64_t w) {
  const std::uint64_t not_digit = not_digits(w);
  return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// The whole number of the first n (0 to 7) digits of w.
inline std::uint64_t digits_value(std::uint64_t w, int n) {
  if (n == 0) return 0;
  // The digits' values, moved to the top bytes behind zeros: eight digits,
  // the first in the lowest byte.
  std::uint64_t v = (w ^ (ONES * '0')) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  return v;
}

inline constexpr std::uint64_t POW10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Bits below byte n of a 64-bit word (n from 0 to 8).
inline std::uint64_t below_byte(int n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

}  // namespace record

// Bytes from p that the shortcut needs readable in [p, end).
inline constexpr std::ptrdiff_t GRID_RECORD_READ = 18;

// The layout of a record: which of its first 16 bytes are digits, what the
// others hold, and where the digits before and after the point lie.
class GridRecordShape {
 public:
  // The shape of the record of `length` bytes (its end included, at most 16)
  // at p: `sign` bytes, `whole` digits, the point when `fraction` >= 0 and
  // `fraction` digits after it, then the record end.
  void learn(const char* p, int length, int sign, int whole, int fraction) {
    using namespace record;
    std::uint64_t bytes[2] = {load8(p), load8(p + 8)};
    for (int h = 0; h < 2; ++h) {
      const int from = 8 * h;
      auto part = [&](int first, int last) {  // bytes [first, last) of the record, in word h
        return below_byte(std::clamp(last - from, 0, 8)) &
               ~below_byte(std::clamp(first - from, 0, 8));
      };
      const int digits_from = sign;
      const int point = sign + whole;
      const int fraction_end = point + 1 + std::max(fraction, 0);
      const std::uint64_t digit_bytes =
          part(digits_from, point) | (fraction >= 0 ? part(point + 1, fraction_end) : 0);
      const std::uint64_t record_bytes = part(0, length);
      digits_[h] = digit_bytes & (ONES * 0xF0);
      others_[h] = record_bytes & ~digit_bytes;
      template_[h] = bytes[h] & others_[h];
    }
    length_ = length;
    sign_ = sign;
    whole_ = whole;
    fraction_ = std::max(fraction, 0);
    negative_ = sign == 1 && *p == '-';
    known_ = true;
  }

  // Whether the record at p (16 bytes readable) has this shape.
  bool holds(const char* p) const {
    using namespace record;
    std::uint64_t differ = 0;
    for (int h = 0; h < 2; ++h) {
      const std::uint64_t w = load8(p + 8 * h);
      differ |= ((w ^ template_[h]) & others_[h]) | (not_digits(w) & digits_[h]);
    }
    return known_ && differ == 0;
  }

  // The value of a record at p that has this shape, and the next record.
  const char* convert(const char* p, double& value) const {
    using namespace record;
    const char* whole_at = p + sign_;
    const std::uint64_t whole = digits_value(load8(whole_at), whole_) * POW10[fraction_] +
                                digits_value(load8(whole_at + whole_ + 1), fraction_);
    // As records::plain_number: the digits as a whole number, divided by the
    // power of ten of the fraction (times 10^0 without one), then the sign.
    double wide = static_cast<double>(static_cast<std::int64_t>(whole));
    wide = fraction_ > 0 ? wide / records::plain::EXACT_POW10[fraction_]
                         : wide * records::plain::EXACT_POW10[0];
    value = negative_ ? -wide : wide;
    return p + length_;
  }

 private:
  std::uint64_t digits_[2] = {};    // 0xF0 in each digit byte
  std::uint64_t others_[2] = {};    // 0xFF in each other byte of the record
  std::uint64_t template_[2] = {};  // those bytes' values
  int length_ = 0;
  int sign_ = 0;
  int whole_ = 0;
  int fraction_ = 0;
  bool negative_ = false;
  bool known_ = false;
};

// The record that starts at p within [p, end): when it is a plain number of
// at most 7 digits before and 7 after the point, directly followed by LF or
// CR LF, its value in `value` and the start of the next record; else
// nullptr, `value` unchanged. A record of any other shape or longer than 16
// bytes, or one closer to end than GRID_RECORD_READ bytes, is for the
// plain-record path. `shape` is the
// shape of the last record taken, tried first, and learnt anew on a change.
inline const char* read_grid_record(const char* p, const char* end, double& value,
                                    GridRecordShape& shape) {
  using namespace record;
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  if (end - p < GRID_RECORD_READ) return nullptr;
  if (shape.holds(p)) [[likely]] {
    return shape.convert(p, value);
  }
  const int sign = *p == '-' || *p == '+' ? 1 : 0;
  const char* s = p + sign;
  const int whole = leading_digits(load8(s));
  if (whole == 8) return nullptr;
  const char* e = s + whole;
  int fraction = -1;  // no point
  if (*e == '.') {
    fraction = leading_digits(load8(e + 1));
    if (fraction == 8) return nullptr;
    e += 1 + fraction;
  }
  if (whole + std::max(fraction, 0) == 0) return nullptr;
  int end_length;
  if (*e == '\n') {
    end_length = 1;
  } else if (*e == '\r' && e[1] == '\n') {
    end_length = 2;
  } else {
    return nullptr;
  }
  const int length = static_cast<int>(e - p) + end_length;
  if (length > 16) return nullptr;
  shape.learn(p, length, sign, whole, fraction);
  return shape.convert(p, value);
}

}  // namespace zolvek::grid
