// Answer records in batches against the one-record fields, which
// fixed_test.cpp checks against the library's exactly rounded notation.
#include "records/write/answer_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/random.h"

namespace zolvek::records {
namespace {

using answer_format::ANSWER_LENGTH;
using answer_format::put_answers;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// The record as the answer file has it: the three fields, three blanks
// between them, then the record end.
std::string expected_record(double LAT, double LON, float VAL, std::string_view end) {
  std::string text(ANSWER_LENGTH, '#');
  put_latitude(text.data(), LAT);
  text.replace(11, 3, "   ");
  put_longitude(text.data() + 14, LON);
  text.replace(26, 3, "   ");
  put_value(text.data() + 29, VAL);
  return text + std::string(end);
}

// put_answers on the whole batch, by each way the processor has and by the
// one it chooses: every record checked, nothing written beyond the end it
// returns.
void expect_batch(const std::vector<double>& LAT, const std::vector<double>& LON,
                  const std::vector<float>& VAL, std::string_view end) {
  const std::size_t size = ANSWER_LENGTH + end.size();
  for (int way = -1; way < static_cast<int>(std::size(answer_format::ANSWER_PATHS)); ++way) {
    const auto path = way < 0 ? answer_format::AnswerPath{} : answer_format::ANSWER_PATHS[way];
    if (way >= 0 && !answer_format::supported(path)) continue;
    std::string text(LAT.size() * size + 64, '#');
    char* last = way < 0 ? put_answers(text.data(), LAT, LON, VAL, end)
                         : put_answers(path, text.data(), LAT, LON, VAL, end);
    ASSERT_EQ(last, text.data() + LAT.size() * size) << "way " << way;
    EXPECT_EQ(text.substr(LAT.size() * size), std::string(64, '#')) << "wrote past the end";
    for (std::size_t i = 0; i < LAT.size(); ++i) {
      ASSERT_EQ(text.substr(i * size, size), expected_record(LAT[i], LON[i], VAL[i], end))
          << "way " << way << ", record " << i << " of " << LAT.size() << ": " << LAT[i] << ", "
          << LON[i] << ", " << VAL[i];
    }
  }
}

// Values where a rounding of the scaled product parts from the exact one:
// exact ties at 8 and 3 decimals and their neighbours; signed zeros, values
// that round to zero, the widest that show and the first too wide, tiny and
// huge magnitudes, infinities and NaN.
std::vector<double> hard_doubles() {
  std::vector<double> cases{0.0,
                            -0.0,
                            40.5,
                            -5.25,
                            99.99999999,
                            99.999999995,
                            -9.999999995,
                            -9.99999999,
                            999.999999995,
                            999.99999999,
                            -99.999999995,
                            -99.99999999,
                            100.0,
                            -10.0,
                            1000.0,
                            -100.0,
                            0x1p-28,
                            -0x1p-28,
                            0x1p-27,
                            -0x1p-27,
                            5e-9,
                            -5e-9,
                            0.0005,
                            -0.0005,
                            12.0625,
                            12.1875,
                            99.9995,
                            -9.9995,
                            0x1p-9,
                            3 * 0x1p-9,
                            -0x1p-9,
                            1e300,
                            -1e300,
                            INF,
                            -INF,
                            NAN_,
                            -NAN_,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min()};
  test_support::Xorshift random(0x5DEECE66Du);
  for (int i = 0; i < 40; ++i) {
    cases.push_back(static_cast<double>((random.next() % 1126400) * 2 + 1) * 0x1p-9 - 1100);
    cases.push_back(static_cast<double>((random.next() % 1760) * 2 + 1) * 0x1p-4 - 110);
  }
  // Coordinates whose product with 10^8, rounded to a double, is a
  // half-integer though the exact product is not: the rounded product
  // rounds to even where the exact one may not.
  for (int found = 0; found < 200;) {
    const double half = static_cast<double>(random.next() % 100000000000u) + 0.5;
    double x = std::nextafter(std::nextafter(half / 1e8, 0.0), 0.0);
    for (int step = 0; step < 5; ++step, x = std::nextafter(x, INF)) {
      if (x * 1e8 == half) {
        cases.push_back(x);
        cases.push_back(-x);
        ++found;
      }
    }
  }
  const std::size_t plain = cases.size();
  for (std::size_t i = 0; i < plain; ++i) {
    cases.push_back(std::nextafter(cases[i], INF));
    cases.push_back(std::nextafter(cases[i], -INF));
  }
  return cases;
}

TEST(PutAnswers, HardValuesInEveryLaneAndBatchLength) {
  const std::vector<double> hard = hard_doubles();
  const std::size_t n = hard.size();
  // Strides prime to each other put each case in every field and lane, its
  // neighbours in records of every kind.
  std::vector<double> LAT, LON;
  std::vector<float> VAL;
  for (std::size_t i = 0; i < 3 * n; ++i) {
    LAT.push_back(hard[i % n]);
    LON.push_back(hard[(7 * i + 3) % n]);
    VAL.push_back(static_cast<float>(hard[(11 * i + 5) % n]));
  }
  expect_batch(LAT, LON, VAL, "\r\n");
  expect_batch(LAT, LON, VAL, "\n");
  expect_batch(LAT, LON, VAL, "");
  expect_batch(LAT, LON, VAL, "\r\n\r\n");
  for (std::size_t length = 0; length <= 19; ++length) {
    const auto first = [&](const auto& v) { return std::vector(v.begin(), v.begin() + length); };
    expect_batch(first(LAT), first(LON), first(VAL), "\r\n");
  }
}

TEST(PutAnswers, RandomRecordsOfTheWindowAndBeyond) {
  test_support::Xorshift random(0x2545F4914F6CDD1Du);
  std::vector<double> LAT, LON;
  std::vector<float> VAL;
  for (int i = 0; i < 200000; ++i) {
    const int kind = static_cast<int>(random.next() % 4);
    LAT.push_back(kind == 0 ? std::bit_cast<double>(random.next()) : random.uniform(-11.0, 101.0));
    LON.push_back(
        kind == 1 ? std::ldexp(random.uniform(-2.0, 2.0), static_cast<int>(random.next() % 60) - 50)
                  : random.uniform(-1001.0, 1001.0));
    VAL.push_back(kind == 2 ? std::bit_cast<float>(static_cast<std::uint32_t>(random.next()))
                            : static_cast<float>(random.uniform(-11.0, 101.0)));
  }
  expect_batch(LAT, LON, VAL, "\r\n");
}

}  // namespace
}  // namespace zolvek::records
