// The usual plain records by their shape, without a loop over their bytes.
//
// The records of a file mostly come in a few shapes: the same signs, the
// same counts of digits before and after each point, the same separators
// and record end. A shape is learnt from one record; a later record is
// tested against the shapes learnt, eight bytes at a time with a few masks,
// and when one holds, its numbers are converted from the known places of
// their digits, so that where the next record starts does not wait on the
// conversion. The values are those of the plain-record path
// (plain_records.h) for the same record, by the same exact conversion.
//
// A shaped record has N numbers [sign] digits [. digits] (at least one
// digit), the first at the record's start, separated by blanks or tabs or
// by one comma with blanks or tabs around it, the last directly followed by
// LF or CR LF; at most `ShapeKind::LENGTH` bytes, its end included, and at
// most `ShapeKind::PART_DIGITS` digits before and after each point. Any other
// record, and one closer to the end of the bytes than `ShapeKind::READ`, is
// for the plain-record path. At most 15 digits in all a number, so that the
// whole number of its digits is exact in a double.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "records/numbers.h"

namespace zolvek::records {

// The sizes of a kind of shaped record.
template <int Numbers, int Length, int PartDigits>
struct ShapeKind {
  static constexpr int N = Numbers;
  static constexpr int LENGTH = Length;  // a multiple of 8
  static constexpr int PART_DIGITS = PartDigits;
  // Bytes from a record's start that a shaped read needs readable.
  static constexpr std::ptrdiff_t READ = LENGTH + 9;
  static_assert(LENGTH % 8 == 0 && PART_DIGITS <= 8);
};
// The grid file's one value a record, as "47.8669" CR LF.
using GridShape = ShapeKind<1, 16, 7>;
// A query's latitude and longitude, as "40.54221798 -3.69427162" LF.
using QueryShape = ShapeKind<2, 32, 8>;

namespace shape {

inline constexpr std::uint64_t ONES = 0x0101010101010101;

// 0xF0 in every byte of w that is not a digit, 0 in every digit byte (no
// carry crosses a byte: the addition sees seven bits).
inline std::uint64_t not_digits(std::uint64_t w) {
  const std::uint64_t x = w ^ (ONES * '0');
  return (x | ((x & (ONES * 0x7F)) + ONES * 6)) & (ONES * 0xF0);
}

// The digits that lead the eight bytes at p: 0 to 8.
inline int leading_digits(const char* p) {
  const std::uint64_t not_digit = not_digits(plain::load8(p));
  return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// Bits of bytes [first, last) of the record that lie in word h.
inline std::uint64_t bytes_in_word(int h, int first, int last) {
  auto below = [](int n) { return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1; };
  return below(std::clamp(last - 8 * h, 0, 8)) & ~below(std::clamp(first - 8 * h, 0, 8));
}

}  // namespace shape

// One learnt layout of a kind of record.
template <typename Kind>
class RecordShape {
 public:
  struct Number {
    std::uint8_t whole_at;  // offset of its first digit
    std::uint8_t whole;     // digits before the point
    std::uint8_t fraction;  // digits after it (0: none, or no point)
    bool negative;
  };

  // Learns the record at p of `length` bytes with these numbers.
  void learn(const char* p, int length, const std::array<Number, Kind::N>& numbers) {
    for (int h = 0; h < WORDS; ++h) {
      std::uint64_t digit_bytes = 0;
      for (const Number& n : numbers) {
        digit_bytes |= shape::bytes_in_word(h, n.whole_at, n.whole_at + n.whole);
        const int fraction_at = n.whole_at + n.whole + 1;
        digit_bytes |= shape::bytes_in_word(h, fraction_at, fraction_at + n.fraction);
      }
      digits_[h] = digit_bytes & (shape::ONES * 0xF0);
      others_[h] = shape::bytes_in_word(h, 0, length) & ~digit_bytes;
      template_[h] = plain::load8(p + 8 * h) & others_[h];
    }
    length_ = length;
    numbers_ = numbers;
    known_ = true;
  }

  // Whether the record at p (Kind::READ bytes readable) has this shape.
  bool holds(const char* p) const {
    std::uint64_t differ = 0;
    for (int h = 0; h < WORDS; ++h) {
      const std::uint64_t w = plain::load8(p + 8 * h);
      differ |= ((w ^ template_[h]) & others_[h]) | (shape::not_digits(w) & digits_[h]);
    }
    return known_ && differ == 0;
  }

  // The values of a record at p that has this shape; returns the next record.
  const char* convert(const char* p, std::span<double, Kind::N> values) const {
    for (std::size_t k = 0; k < Kind::N; ++k) {
      const Number& n = numbers_[k];
      const char* whole_at = p + n.whole_at;
      const std::uint64_t whole =
          plain::digits_at(whole_at, n.whole) * plain::WHOLE_POW10[n.fraction] +
          plain::digits_at(whole_at + n.whole + 1, n.fraction);
      values[k] = plain::exact_value(whole, -std::ptrdiff_t{n.fraction}, n.negative);
    }
    return p + length_;
  }

 private:
  static constexpr int WORDS = Kind::LENGTH / 8;
  std::array<std::uint64_t, WORDS> digits_{};    // 0xF0 in each digit byte
  std::array<std::uint64_t, WORDS> others_{};    // 0xFF in each other byte of the record
  std::array<std::uint64_t, WORDS> template_{};  // those bytes' values
  int length_ = 0;
  std::array<Number, Kind::N> numbers_{};
  bool known_ = false;
};

// The few shapes of a file learnt so far, the latest first in turn.
template <typename Kind, int Count = 4>
class RecordShapes {
 public:
  // The record at p within [p, end) when it is shaped: its values, and the
  // start of the next record; else nullptr, the values unchanged.
  const char* read(const char* p, const char* end, std::span<double, Kind::N> values) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (end - p < Kind::READ) return nullptr;
    for (int i = 0; i < Count; ++i) {
      const RecordShape<Kind>& s = shapes_[static_cast<std::size_t>((last_ + i) % Count)];
      if (s.holds(p)) [[likely]] {
        last_ = (last_ + i) % Count;
        return s.convert(p, values);
      }
    }
    return learn(p, values);
  }

 private:
  const char* learn(const char* p, std::span<double, Kind::N> values) {
    using Number = typename RecordShape<Kind>::Number;
    std::array<Number, Kind::N> numbers;
    const char* q = p;
    for (std::size_t k = 0; k < Kind::N; ++k) {
      if (k > 0) {  // the separator: blanks or tabs, or a comma with them around it
        const char* const separator = q;
        const char* const last = p + Kind::LENGTH;
        while (q < last && plain::is_blank(*q)) ++q;
        if (q < last && *q == ',') {
          ++q;
          while (q < last && plain::is_blank(*q)) ++q;
        } else if (q == separator) {
          return nullptr;
        }
        if (q - p >= Kind::LENGTH - 1) return nullptr;
      }
      Number& n = numbers[k];
      n.negative = *q == '-';
      if (*q == '-' || *q == '+') ++q;
      const int whole = shape::leading_digits(q);
      const char* after = q + whole;
      if (whole > Kind::PART_DIGITS || after - p >= Kind::LENGTH) return nullptr;
      int fraction = 0;
      if (*after == '.') {
        fraction = shape::leading_digits(after + 1);
        if (fraction > Kind::PART_DIGITS) return nullptr;
        after += 1 + fraction;
      }
      if (whole + fraction == 0 || whole + fraction > 15) return nullptr;
      if (after - p >= Kind::LENGTH) return nullptr;
      n.whole_at = static_cast<std::uint8_t>(q - p);
      n.whole = static_cast<std::uint8_t>(whole);
      n.fraction = static_cast<std::uint8_t>(fraction);
      q = after;
    }
    int end_length;
    if (*q == '\n') {
      end_length = 1;
    } else if (*q == '\r' && q[1] == '\n') {
      end_length = 2;
    } else {
      return nullptr;
    }
    const int length = static_cast<int>(q - p) + end_length;
    if (length > Kind::LENGTH) return nullptr;
    last_ = (last_ + Count - 1) % Count;
    RecordShape<Kind>& s = shapes_[static_cast<std::size_t>(last_)];
    s.learn(p, length, numbers);
    return s.convert(p, values);
  }

  std::array<RecordShape<Kind>, Count> shapes_{};
  int last_ = 0;
};

}  // namespace zolvek::records
