// The grid file's records in runs of one shape.
//
// A grid file is one value a record, nearly all of its records with the same
// signs and counts of digits. Once a record's shape is learnt, the records
// behind it that share it are converted in one tight loop, without trying
// the other shapes learnt; the first record of another shape ends the run.
// When the number's digits and its point lie within eight bytes, they are
// taken by one load: the point's byte dropped, the digits before and after it
// joined into one whole number, the same whole number that
// RecordShape::convert forms from its two parts, so that the values are those
// of RecordShapes::read for the same records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/read/numbers.h"
#include "records/read/record_shapes.h"

namespace zolvek::records {

namespace grid_run {

// A record's digits as one whole number: the eight bytes from the first
// digit on, digit values by XOR (the bytes are digits, so no borrow is
// needed), the point's byte dropped by moving the fraction's bytes down.
struct JoinedDigits {
  int at;
  std::uint64_t whole_keep;     // the bytes of the digits before the point
  std::uint64_t fraction_keep;  // those after it, once moved down one byte
  int shift;                    // moves the digits to the top of the lane
  int fraction;
  bool negative;

  static bool fits(const RecordShape<GridShape>::Number& n) {
    return n.whole + 1 + n.fraction <= 8;
  }
  explicit JoinedDigits(const RecordShape<GridShape>::Number& n)
      : at(n.whole_at),
        whole_keep(bytes(n.whole)),
        fraction_keep(bytes(n.fraction) << (8 * n.whole)),
        shift(64 - 8 * (n.whole + n.fraction)),
        fraction(n.fraction),
        negative(n.negative) {}

  double value(const char* p) const {
    constexpr std::uint64_t ZEROS = 0x3030303030303030;
    const std::uint64_t lane = plain::load8(p + at) ^ ZEROS;
    const std::uint64_t digits = (lane & whole_keep) | ((lane >> 8) & fraction_keep);
    const std::uint64_t whole = plain::eight_digits(digits << shift);
    return plain::exact_value(whole, -std::ptrdiff_t{fraction}, negative);
  }

 private:
  static std::uint64_t bytes(int count) { return (std::uint64_t{1} << (8 * count)) - 1; }
};

}  // namespace grid_run

// The values of the records from p on (within [p, end)) that have the shape
// of the last record read, one a value, as many as `values` takes; p moves
// to the first record not read. Returns the count of values read.
inline std::size_t read_grid_run(const RecordShapes<GridShape>& shapes, const char*& p,
                                 const char* end, std::span<double> values) {
  const RecordShape<GridShape>& shape = shapes.latest();
  const int length = shape.length();
  if (length == 0 || end - p < GridShape::READ) return 0;
  // The records of the shape's length that have READ bytes readable.
  const std::size_t most = std::min<std::size_t>(
      values.size(), static_cast<std::size_t>((end - p - GridShape::READ) / length) + 1);
  const char* q = p;
  std::size_t n = 0;
  if (const auto& number = shape.number(0); grid_run::JoinedDigits::fits(number)) {
    const grid_run::JoinedDigits digits(number);
    for (; n < most && shape.holds(q); ++n, q += length) values[n] = digits.value(q);
  } else {
    for (; n < most && shape.holds(q); ++n)
      q = shape.convert(q, std::span<double, 1>(&values[n], 1));
  }
  p = q;
  return n;
}

}  // namespace zolvek::records
