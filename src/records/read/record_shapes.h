// The usual plain records by their shape, without a loop over their bytes.
//
// The records of a file mostly come in a few shapes: the same signs, the
// same counts of digits before and after each point, the same separators
// and record end. A shape is learnt from one record; a later record is
// tested against the shapes learnt, sixteen bytes at a time with a few masks,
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
#include <cstring>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/read/numbers.h"
#include "records/read/plain_records.h"

namespace zolvek::records {

// The sizes of a kind of shaped record.
template <int Numbers, int Length, int PartDigits>
struct ShapeKind {
  static constexpr int N = Numbers;
  static constexpr int LENGTH = Length;  // a multiple of 16
  static constexpr int PART_DIGITS = PartDigits;
  // Bytes from a record's start that a shaped read needs readable.
  static constexpr std::ptrdiff_t READ = LENGTH + 9;
  static_assert(LENGTH % 16 == 0 && PART_DIGITS <= 8);
};
// The grid file's one value a record, as "47.8669" CR LF.
using GridShape = ShapeKind<1, 16, 7>;
// A query's latitude and longitude, as "40.54221798 -3.69427162" LF.
using QueryShape = ShapeKind<2, 32, 8>;

namespace shape {

// Sixteen bytes at once (SSE2 on any x86-64), and the same as two words.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Words2 = std::uint64_t __attribute__((vector_size(16)));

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

// Bit i set where p[i] is an LF, for the 64 bytes at p.
inline std::uint64_t line_ends64(const char* p) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int h = 0; h < 4; ++h) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, lf)))}
            << (16 * h);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= std::uint64_t{p[i] == '\n'} << i;
  return mask;
#endif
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
    for (int i = 0; i < Kind::LENGTH; ++i) {
      bool digit = false;
      for (const Number& n : numbers) {
        const int fraction_at = n.whole_at + n.whole + 1;
        digit = digit || (i >= n.whole_at && i < n.whole_at + n.whole) ||
                (i >= fraction_at && i < fraction_at + n.fraction);
      }
      const auto h = static_cast<std::size_t>(i / 16);
      const int at = i % 16;
      digits_[h][at] = digit ? 0xFF : 0;
      others_[h][at] = !digit && i < length ? 0xFF : 0;
      template_[h][at] = others_[h][at] != 0 ? static_cast<unsigned char>(p[i]) : 0;
    }
    for (std::size_t k = 0; k < Kind::N; ++k) {
      const Number& n = numbers[k];
      parts_[2 * k] = part(n.whole_at, n.whole);
      parts_[2 * k + 1] = part(n.whole_at + n.whole + 1, n.fraction);
    }
    length_ = length;
    numbers_ = numbers;
    known_ = true;
  }

  // Whether the record at p (Kind::READ bytes readable) has this shape.
  bool holds(const char* p) const {
    shape::Bytes16 differ{};
    for (std::size_t h = 0; h < HALVES; ++h) {
      shape::Bytes16 w;
      std::memcpy(&w, p + 16 * h, sizeof w);
      const shape::Bytes16 not_digit = reinterpret_cast<shape::Bytes16>(w - '0' > 9);
      differ |= ((w ^ template_[h]) & others_[h]) | (not_digit & digits_[h]);
    }
    const auto words = reinterpret_cast<shape::Words2>(differ);
    return known_ && (words[0] | words[1]) == 0;
  }

  // The record's length, its end included (0 while nothing is learnt).
  int length() const { return length_; }
  // Where the k-th number's digits are.
  const Number& number(std::size_t k) const { return numbers_[k]; }

  // The values of a record at p that has this shape; returns the next record.
  const char* convert(const char* p, std::span<double, Kind::N> values) const {
    constexpr std::uint64_t ZEROS = 0x3030303030303030;
    // Each number's digits before and after its point, as digit values
    // in the top bytes of a lane (the eight bytes at a part, less '0',
    // shifted), then all lanes' whole numbers at once.
    std::array<std::uint64_t, 2 * Kind::N> lanes;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((lanes[I] = ((plain::load8(p + parts_[I].at) - ZEROS) << parts_[I].shift) & parts_[I].keep),
       ...);
    }
    (std::make_index_sequence<2 * Kind::N>{});
    const std::array<std::uint64_t, 2 * Kind::N> wholes = plain::eight_digits_each(lanes);
    for (std::size_t k = 0; k < Kind::N; ++k) {
      const Number& n = numbers_[k];
      values[k] =
          plain::exact_value(wholes[2 * k] * plain::WHOLE_POW10[n.fraction] + wholes[2 * k + 1],
                             -std::ptrdiff_t{n.fraction}, n.negative);
    }
    return p + length_;
  }

 private:
  static constexpr std::size_t HALVES = Kind::LENGTH / 16;
  std::array<shape::Bytes16, HALVES> digits_{};    // 0xFF in each digit byte
  std::array<shape::Bytes16, HALVES> others_{};    // 0xFF in each other byte of the record
  std::array<shape::Bytes16, HALVES> template_{};  // those bytes' values
  int length_ = 0;
  std::array<Number, Kind::N> numbers_{};
  // Where each number's digits before and after the point are, and how
  // they are moved to the top of a lane (none kept when there are none).
  struct Part {
    std::uint8_t at;
    std::uint8_t shift;
    std::uint64_t keep;
  };
  static Part part(int at, int digits) {
    return {static_cast<std::uint8_t>(at),
            static_cast<std::uint8_t>(digits == 0 ? 0 : 64 - 8 * digits),
            digits == 0 ? 0 : ~std::uint64_t{0}};
  }
  std::array<Part, 2 * Kind::N> parts_{};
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

  // The record at p of `length` bytes, its LF the last (Kind::READ bytes
  // readable), when it has the shape learnt latest for that length: its
  // values; else false, the values unchanged. The same values as read().
  bool read_line(const char* p, std::ptrdiff_t length, std::span<double, Kind::N> values) const {
    if constexpr (std::endian::native != std::endian::little) return false;
    if (length > Kind::LENGTH) return false;
    const int i = by_length_[static_cast<std::size_t>(length)];
    if (i < 0) return false;
    const RecordShape<Kind>& s = shapes_[static_cast<std::size_t>(i)];
    if (!s.holds(p)) return false;
    s.convert(p, values);
    return true;
  }

  // The shape that the last record read had (none known before the first).
  const RecordShape<Kind>& latest() const { return shapes_[static_cast<std::size_t>(last_)]; }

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
    if (by_length_[static_cast<std::size_t>(s.length())] == last_) {
      by_length_[static_cast<std::size_t>(s.length())] = -1;
    }
    s.learn(p, length, numbers);
    by_length_[static_cast<std::size_t>(length)] = static_cast<std::int8_t>(last_);
    return s.convert(p, values);
  }

  std::array<RecordShape<Kind>, Count> shapes_{};
  int last_ = 0;
  // For each record length, the shape learnt latest with it (-1: none).
  std::array<std::int8_t, Kind::LENGTH + 1> by_length_ = [] {
    std::array<std::int8_t, Kind::LENGTH + 1> none;
    none.fill(-1);
    return none;
  }();
};

}  // namespace zolvek::records
