// Grid records in runs of one shape, against the plain-record path record by
// record: the same values, bit for bit, and the run ends at the first record
// of another shape, at the values' count, or where too few bytes are left.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "records/read/grid_records.h"
#include "records/read/plain_records.h"
#include "records/read/record_shapes.h"

namespace {

using namespace zolvek;
using records::GridShape;

struct RunRead {
  std::size_t count;
  std::ptrdiff_t end;  // bytes from the first record
};

// Learns the shape of the first record of `text`, then reads a run of at most
// `most` values behind it, each checked against the plain-record path.
RunRead run_after_first(const std::string& text, std::size_t most, std::size_t readable) {
  const std::string bytes = text + std::string(GridShape::READ, '\n');
  const char* const end = bytes.data() + readable;
  records::RecordShapes<GridShape> shapes;
  double first;
  const char* p = shapes.read(bytes.data(), end, std::span<double, 1>(&first, 1));
  EXPECT_NE(p, nullptr) << text;
  if (p == nullptr) return {0, 0};
  std::vector<double> values(most, -777.0);
  const char* const start = p;
  const std::size_t count = records::read_grid_run(shapes, p, end, values);
  const char* q = start;
  for (std::size_t n = 0; n < count; ++n) {
    double plain;
    q = records::read_plain_record(q, end, std::span<double, 1>(&plain, 1));
    EXPECT_NE(q, nullptr) << text << " record " << n;
    if (q == nullptr) break;
    EXPECT_EQ(std::memcmp(&plain, &values[n], sizeof plain), 0) << text << " record " << n;
  }
  EXPECT_EQ(q, p) << text;
  for (std::size_t n = count; n < most; ++n) EXPECT_EQ(values[n], -777.0) << text;
  return {count, p - bytes.data()};
}

TEST(GridRun, TakesTheRecordsOfTheFirstShapeWithThePlainValues) {
  struct Case {
    const char* text;
    std::size_t count;  // records of the run behind the first
  };
  const Case cases[] = {
      {"47.8669\r\n47.9060\r\n-7.9454\r\n47.9855\r\n", 1},  // a sign ends it
      {"47.8669\n47.9060\n47.945\n", 1},                    // fewer decimals end it
      {"-0.0\n-0.0\n-9.9\n", 2},                            // a zero keeps its sign
      {"7.\n8.\n9.\n", 2},
      {".5\n.7\n", 1},
      {"+12.5\r\n+99.0\r\n", 1},
      {"0000001.0000001\n1234567.7654321\n", 1},  // digits beyond eight bytes
      {"1234567\n7654321\n", 1},
      {"47.8669\r\n47.9060 \r\n", 0},  // a blank is another shape
      {"47.8669\n47.8669\r\n", 0},
      {"47.8669\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_after_first(c.text, 8, std::strlen(c.text) + GridShape::READ).count, c.count)
        << c.text;
  }
}

TEST(GridRun, StopsAtTheValuesCountAndBeforeTooFewBytes) {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += '1';
    text += static_cast<char>('0' + i % 10);
    text += ".25\r\n";
  }
  const std::size_t all = text.size() + GridShape::READ;
  EXPECT_EQ(run_after_first(text, 5, all).count, 5u);
  EXPECT_EQ(run_after_first(text, 64, all).count, 19u);
  // With the bytes ending at the last record's end, the run stops at the
  // first record closer to the end than a shaped read looks ahead.
  const RunRead short_run = run_after_first(text, 64, text.size());
  const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(text.size()) - short_run.end;
  EXPECT_LT(left, GridShape::READ);
  EXPECT_GE(left + 7, GridShape::READ);  // 7 bytes a record
}

}  // namespace
