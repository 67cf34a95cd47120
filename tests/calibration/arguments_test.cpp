// The numbers of the commands' arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/arguments.h"

namespace zolvek::calibration {
namespace {

// One sign at most may precede the digits, and the whole text has to be used up. A number one past
// the largest int, 2147483648, gives no value instead of a clamped or wrapped one.
TEST(CalibrationArgumentsTest, IntegersAreWholeNumbersOfThirtyTwoBits) {
  EXPECT_EQ(parse_integer("10"), 10);
  EXPECT_EQ(parse_integer("+3"), 3);
  EXPECT_EQ(parse_integer("-2147483648"), std::numeric_limits<int>::min());
  EXPECT_EQ(parse_integer("2147483647"), std::numeric_limits<int>::max());
  for (const char* text :
       {"", "+", "-", "2147483648", "2.0", "1e3", "3x", " 3", "3 ", "++3", "+-3", "0x10"}) {
    EXPECT_FALSE(parse_integer(text).has_value()) << '"' << text << '"';
  }
}

TEST(CalibrationArgumentsTest, SinglesAreDecimalNumbersThatFit) {
  EXPECT_EQ(parse_single("0.5"), 0.5f);
  EXPECT_EQ(parse_single("+2.5e-1"), 0.25f);
  EXPECT_EQ(parse_single("-1"), -1.0f);
  EXPECT_EQ(parse_single(".1"), 0.1f);
  EXPECT_EQ(parse_single("0.1"), 0.1f);  // correctly rounded
  EXPECT_EQ(parse_single("inf"), std::numeric_limits<float>::infinity());
  // The text inf is accepted while nan is refused. 1e39 exceeds the largest finite float, about
  // 3.4e38, and gives no value instead of turning into infinity.
  for (const char* text : {"", "abc", "nan", "1e39", "0.5.", "1,5", "0.5 ", "1d-3", "+-1"}) {
    EXPECT_FALSE(parse_single(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zolvek::calibration
