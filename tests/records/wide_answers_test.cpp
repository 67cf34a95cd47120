// The wide answer record against the reference field put_fixed: every
// decimals, the edges of each field's width, ties, signed zeros,
// infinities, NaN, and random values across the globe and the heights.
#include "records/write/wide_answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/fixed.h"

namespace {

using namespace zolvek::records;
using zolvek::test_support::put_fixed;

// The record as the reference fields give it.
std::string reference(double LAT, double LON, float VAL, int decimals) {
  // The record starts as blanks and the fields overwrite all but the GAP between them, so the gaps
  // need no writing of their own. Each put_fixed gives back the end of its field, from which the
  // start of the next is counted.
  std::string record(wide_answers::record_length(decimals), ' ');
  char* out = put_fixed(record.data(), LAT, wide_answers::LAT_WIDTH, 8);
  out = put_fixed(out + wide_answers::GAP, LON, wide_answers::LON_WIDTH, 8);
  put_fixed(out + wide_answers::GAP, VAL, wide_answers::value_width(decimals), decimals);
  return record + "\n";
}

std::string wide(std::span<const double> LAT, std::span<const double> LON,
                 std::span<const float> VAL, int decimals) {
  // Room for each record and its newline. The '#' fill shows up in the comparison wherever
  // put_answers leaves a byte unwritten, and the returned end must fall exactly on the end of the
  // text.
  std::string text(LAT.size() * (wide_answers::record_length(decimals) + 1), '#');
  char* end = wide_answers::put_answers(text.data(), LAT, LON, VAL, decimals, "\n");
  EXPECT_EQ(end, text.data() + text.size());
  return text;
}

TEST(WideAnswers, EveryFieldAsTheReferenceWritesIt) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The comparison walks the three lists with one index bounded by LAT, so they must stay equally
  // long: twelve edge values each, then the random ones.
  std::vector<double> LAT = {-90.0,        90.0,  -0.0, -4e-9, 5e-9,   99.999999995,
                             -99.99999999, 100.0, inf,  nan,   1e-310, 0.125};
  std::vector<double> LON = {-180.0,        360.0,  -999.99999999, -999.999999995,
                             999.999999994, 1000.0, -0.0,          540.25,
                             -inf,          nan,    4.9e-324,      179.999999995};
  // 0.5 is an exact tie at no decimals and 0.0625 at three, halfway between 0.062 and 0.063;
  // 1e-40f is subnormal.
  std::vector<float> VAL = {-107.25f, 86.0f,     -0.0f,
                            -0.0004f, 0.0625f,   9999.4995f,
                            -9999.5f, -10000.0f, std::numeric_limits<float>::infinity(),
                            NAN,      1e-40f,    0.5f};
  // The fixed seed draws the same points on each run, so a mismatch can be met again.
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-720.0, 720.0);
  std::uniform_real_distribution<float> val(-120.0f, 120.0f);
  for (int k = 0; k < 2000; ++k) {
    LAT.push_back(lat(random));
    LON.push_back(lon(random));
    VAL.push_back(val(random));
  }
  for (int decimals = wide_answers::FEWEST_DECIMALS; decimals <= wide_answers::MOST_DECIMALS;
       ++decimals) {
    std::string want;
    for (std::size_t i = 0; i < LAT.size(); ++i)
      want += reference(LAT[i], LON[i], VAL[i], decimals);
    EXPECT_EQ(wide(LAT, LON, VAL, decimals), want) << decimals << " decimals";
  }
}

// unread_answer carries no line end, so one is added before the comparison with a record of three
// NaN.
TEST(WideAnswers, TheUnreadAnswerIsAsterisksInEveryField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> LAT = {nan}, LON = {nan};
  const std::vector<float> VAL = {NAN};
  for (const int decimals : {0, 3, 9}) {
    EXPECT_EQ(wide_answers::unread_answer(decimals) + "\n", wide(LAT, LON, VAL, decimals));
  }
}

}  // namespace
