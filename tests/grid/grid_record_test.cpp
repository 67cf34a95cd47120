// The grid loader's shortcut for its usual records, against the reader: the
// shortcut takes exactly the records it claims, with the plain-record path's
// values and record ends, and a whole load gives what one read per node gives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_record.h"
#include "records/plain_records.h"
#include "records/reader.h"
#include "records/units.h"
#include "storage/storage.h"
#include "support/folder.h"

namespace {

using namespace zolvek;
using storage::DATA_2D;

constexpr double UNTOUCHED = -777.0;

// Whether two doubles have the same bits (a zero's sign included).
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads the record at the start of `text` (padded so the shortcut may look
// ahead) with both paths, after `shape` has seen the records before it.
// Returns whether the shortcut took it; when it did, the plain-record path
// must have taken it with the same value and end.
bool agrees(const std::string& text, grid::GridRecordShape& shape) {
  const std::string bytes = text + std::string(grid::GRID_RECORD_READ, 'x');
  const char* end = bytes.data() + bytes.size();
  double fast = UNTOUCHED;
  double plain = UNTOUCHED;
  const char* fast_next = grid::read_grid_record(bytes.data(), end, fast, shape);
  const char* plain_next =
      records::read_plain_record(bytes.data(), end, std::span<double>(&plain, 1));
  if (fast_next == nullptr) {
    EXPECT_TRUE(same_bits(fast, UNTOUCHED)) << "a record not taken changed the value: " << text;
    return false;
  }
  EXPECT_EQ(fast_next, plain_next) << text;
  EXPECT_TRUE(same_bits(fast, plain)) << text << ": " << fast << " against " << plain;
  return true;
}

TEST(GridRecord, TakesShortPlainNumbersEndedByTheRecordAndLeavesTheRest) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"47.8669\r\n", true},
      {"47.8669\n", true},
      {"-0.0\n", true},
      {"+12.5\r\n", true},
      {"7\n", true},
      {"7.\n", true},
      {".5\n", true},
      {"0000001.0000001\n", true},
      {"-9999999.9999999\r\n", false},
      {"12345678\n", false},
      {"1.23456789\n", false},
      {"47.8669 \n", false},
      {" 47.8669\n", false},
      {"47.8669\r\r\n", false},
      {"47.8669\r", false},
      {"4e1\n", false},
      {"4.0d0\n", false},
      {"47,8\n", false},
      {"47.86.69\n", false},
      {".\n", false},
      {"-\n", false},
      {"\n", false},
      {"/\n", false},
      {"--1\n", false},
      {"4\xb7.5\n", false},
      {"4:\n", false},
      {"4/\n", false},
  };
  for (const Case& c : cases) {
    grid::GridRecordShape fresh;
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "fresh: " << c.text;
    // The same record again, now by its learnt shape.
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "by shape: " << c.text;
  }
}

// A record that differs from the shape learnt before by a single byte.
TEST(GridRecord, ARecordOfAnotherShapeIsTestedAnew) {
  const std::string learnt = "47.8669\r\n";
  const std::string alphabet = "0123456789.-+ \t,/eEdD\r\nx\x80\xff";
  for (std::size_t at = 0; at < learnt.size() + 2; ++at) {
    for (char c : alphabet) {
      std::string text = learnt;
      if (at < text.size()) {
        text[at] = c;
      } else {
        text.insert(at - text.size() + 7, 1, c);
      }
      grid::GridRecordShape shape;
      ASSERT_TRUE(agrees(learnt, shape));
      agrees(text, shape);
    }
  }
}

TEST(GridRecord, RandomRecordsInARowAgreeWithThePlainPath) {
  std::mt19937 random(13);
  const std::string alphabet = "00123456789999..--+  \r\n\n\n,eE/x";
  grid::GridRecordShape shape;
  int taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    if (random() % 2 == 0) {  // a usual record
      if (random() % 4 == 0) text += random() % 2 == 0 ? "-" : "+";
      text += std::to_string(random() % 1000) + "." + std::to_string(random() % 100000);
      text += random() % 2 == 0 ? "\r\n" : "\n";
    } else {
      const std::size_t length = random() % 18;
      for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      text += "\n";
    }
    if (agrees(text, shape)) ++taken;
    if (testing::Test::HasFailure()) FAIL() << "at record " << n << ": " << text;
  }
  EXPECT_GT(taken, 100000);  // the usual records at least
}

// A whole load against one read per node: every grid holds the loader's
// usual records, records of other shapes and ones the reader alone takes
// (null values, slashes, several values, D exponents, long numbers), and
// crosses the unit's block boundaries at every offset of a record.
TEST(GridRecord, LoadsWhatOneReadPerNodeLoads) {
  const test_support::WorkingFolder dir{"zolvek-grid-record"};
  const char* others[] = {
      "  3.25\n", "1,2\n", ",\n",       "/\n",   "4.5d1\n", "1.5e-3\r\n", "123456789.123456789\n",
      "-0\n",     "7 8\n", "\n\n2.5\n", "0.1/\n"};
  std::mt19937 random(4);
  for (int round = 0; round < 4; ++round) {
    std::string text;
    const int nodes = grid::TOOL.NX * grid::TOOL.NY;
    for (int k = 0; k < nodes; ++k) {
      if (random() % 50 == 0) {
        text += others[random() % std::size(others)];
      } else {
        text += std::to_string(random() % 100) + "." + std::to_string(1000 + random() % 9000) +
                (round % 2 == 0 ? "\r\n" : "\n");
      }
    }
    std::ofstream(grid::GRID_FILE) << text;

    DATA_2D.FGRID.fill(UNTOUCHED);
    records::open_input(grid::GRID_UNIT, grid::GRID_FILE);
    std::vector<double> expected(static_cast<std::size_t>(nodes));
    for (int k = 0; k < nodes; ++k) {
      expected[k] = UNTOUCHED;
      records::read(grid::GRID_UNIT, std::span<double>(&expected[k], 1), records::AtEnd::Fail);
    }
    records::close(grid::GRID_UNIT);

    grid::INICIO(grid::TOOL.NX, grid::TOOL.NY, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);
    for (int k = 0; k < nodes; ++k) {
      ASSERT_TRUE(same_bits(DATA_2D.FGRID[static_cast<std::size_t>(k)], expected[k]))
          << "round " << round << ", node " << k;
    }
  }
}

}  // namespace
