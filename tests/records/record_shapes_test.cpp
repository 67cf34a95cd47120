// Records read by their shape, against the plain-record path: a shaped read
// takes exactly the records it claims, with the plain-record path's values
// and record ends, for the grid's one value and the query's two.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "records/read/plain_records.h"
#include "records/read/record_shapes.h"

namespace {

using namespace zolvek;
using GridShapes = records::RecordShapes<records::GridShape>;
using QueryShapes = records::RecordShapes<records::QueryShape>;

constexpr double UNTOUCHED = -777.0;

// Whether two doubles have the same bits (a zero's sign included).
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads the record at the start of `text` (padded so the shaped read may
// look ahead) with both paths, after `shapes` have seen the records before
// it. Returns whether the shaped read took it; when it did, the plain-record
// path must have taken it with the same values and end.
template <typename Kind>
bool agrees(const std::string& text, records::RecordShapes<Kind>& shapes) {
  const std::string bytes = text + std::string(Kind::READ, 'x');
  const char* end = bytes.data() + bytes.size();
  std::array<double, Kind::N> fast, plain;
  fast.fill(UNTOUCHED);
  plain.fill(UNTOUCHED);
  const char* fast_next = shapes.read(bytes.data(), end, std::span<double, Kind::N>(fast));
  const char* plain_next =
      records::read_plain_record(bytes.data(), end, std::span<double, Kind::N>(plain));
  if (fast_next == nullptr) {
    for (double v : fast)
      EXPECT_TRUE(same_bits(v, UNTOUCHED)) << "a record not taken changed a value: " << text;
    return false;
  }
  EXPECT_EQ(fast_next, plain_next) << text;
  for (std::size_t k = 0; k < Kind::N; ++k)
    EXPECT_TRUE(same_bits(fast[k], plain[k])) << text << ": " << fast[k] << " against " << plain[k];
  return true;
}

TEST(GridShape, TakesShortPlainNumbersEndedByTheRecordAndLeavesTheRest) {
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
    GridShapes fresh;
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "fresh: " << c.text;
    // The same record again, now by its learnt shape.
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "by shape: " << c.text;
  }
}

// A record that differs from the shape learnt before by a single byte.
TEST(GridShape, ARecordOfAnotherShapeIsTestedAnew) {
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
      GridShapes shape;
      ASSERT_TRUE(agrees(learnt, shape));
      agrees(text, shape);
    }
  }
}

TEST(GridShape, RandomRecordsInARowAgreeWithThePlainPath) {
  std::mt19937 random(13);
  const std::string alphabet = "00123456789999..--+  \r\n\n\n,eE/x";
  GridShapes shape;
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

TEST(QueryShape, TakesTheUsualQueriesAndLeavesTheRest) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"40.54221798 -3.69427162\n", true},
      {"40.54221798 -3.69427162\r\n", true},
      {"40.5,-5.25\n", true},
      {"40.5 \t, 5.25\n", true},
      {"+40.5\t-10.25\n", true},
      {"-0 0.\n", true},
      {".5 5\n", true},
      {"12345678.1234567 1\n", true},    // 15 digits
      {"12345678.12345678 1\n", false},  // 16 digits: beyond the exact whole numbers
      {"123456789 1\n", false},
      {"1 2 3\n", false},  // more after the numbers
      {"1 2/\n", false},
      {" 1 2\n", false},
      {"1,,2\n", false},
      {"1/2\n", false},
      {"1 2\r\r\n", false},
      {"1 2\r", false},
      {"1e1 2\n", false},
      {"1 - 2\n", false},
      {"1 .\n", false},
      {"1\n2\n", false},
      {"40.54221798         -3.694271629\n", false},  // longer than 32 bytes
  };
  for (const auto& c : cases) {
    QueryShapes fresh;
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "fresh: " << c.text;
    EXPECT_EQ(agrees(c.text, fresh), c.taken) << "by shape: " << c.text;
  }
}

// Queries of a few shapes in turn, and records of random bytes among them:
// the shapes learnt never take a record they do not fit.
TEST(QueryShape, RandomRecordsInARowAgreeWithThePlainPath) {
  std::mt19937 random(29);
  const std::string alphabet = "00123456789999..--+  \t,,\r\n\n\neE/x";
  QueryShapes shapes;
  int taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    if (random() % 2 == 0) {
      for (int k = 0; k < 2; ++k) {
        if (k > 0) text += random() % 3 == 0 ? "," : " ";
        if (random() % 3 == 0) text += "-";
        text += std::to_string(random() % 100) + "." + std::to_string(random() % 100000000);
      }
      text += random() % 2 == 0 ? "\r\n" : "\n";
    } else {
      const std::size_t length = random() % 30;
      for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      text += "\n";
    }
    if (agrees(text, shapes)) ++taken;
    if (testing::Test::HasFailure()) FAIL() << "at record " << n << ": " << text;
  }
  EXPECT_GT(taken, 100000);
}

}  // namespace
