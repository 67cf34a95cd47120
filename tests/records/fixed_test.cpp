/*
 * Checks fixed-width decimal output: put_fixed for doubles and singles, and the answer's own
 * writers put_latitude, put_longitude and put_value. Expected texts come either from tables
 * written by hand or from reference, which builds the field from std::to_chars. The random tests
 * send one value through field and reference and compare the two strings whole, so blanks, sign,
 * point and overflow stars all count. The answer writers are held against both, at 11/8, 12/8 and
 * 6/3 (width/decimals). The generators have fixed seeds, so a failing value comes up again on the
 * next run.
 */
#include "support/fixed.h"

#include "records/write/answer_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/random.h"

namespace zolvek::records {
namespace {

using test_support::put_fixed;

template <typename T>
std::string field(T value, int width, int decimals) {
  // One character more than the field, all '#': the last one must survive, which shows a write
  // past the width, and a position left unwritten stays visible as '#' in the returned text.
  std::string text(static_cast<std::size_t>(width) + 1, '#');
  char* end = put_fixed(text.data(), value, width, decimals);
  // The writer returns the position just behind the field, also when it fills the field with
  // stars.
  EXPECT_EQ(end, text.data() + width);
  EXPECT_EQ(text.back(), '#') << "wrote past the field";
  text.pop_back();
  return text;
}

// The baseline: the library's exactly rounded fixed notation of the same type.
template <typename T>
std::string reference(T value, int width, int decimals) {
  const std::string stars(static_cast<std::size_t>(width), '*');
  if (!std::isfinite(value)) return stars;
  // The largest double has 309 digits before the point, so 400 plus the decimals always holds the
  // result and to_chars cannot run out of room.
  std::string text(400 + static_cast<std::size_t>(decimals), ' ');
  // The magnitude alone is converted, because whether a sign shows can only be decided from the
  // rounded digits.
  auto result = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                              std::chars_format::fixed, decimals);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  // With zero decimals to_chars writes no point, but the field keeps one: 2.5 gives "2" and then
  // "2.".
  if (decimals == 0) text += '.';
  // A minus sign needs a nonzero digit left after rounding. At 8 decimals -0x1p-28, about -3.7e-9,
  // becomes 0.00000000 without a sign, while -0x1p-26, about -1.5e-8, becomes -0.00000001.
  std::string shown =
      std::signbit(value) && text.find_first_of("123456789") != std::string::npos ? "-" : "";
  shown += text;
  // The sign and the rounded digits count towards the width: -9.999999996 at 11/8 rounds to
  // -10.00000000, which is 12 characters, so the field is stars.
  if (shown.size() > static_cast<std::size_t>(width)) return stars;
  return std::string(static_cast<std::size_t>(width) - shown.size(), ' ') + shown;
}

constexpr double INF = std::numeric_limits<double>::infinity();
// NAN without the underscore is a macro of <cmath> and could not name a constant.
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// The expected texts are spelled out here, so these cases hold without reference and also pin down
// the rules that reference itself follows.
TEST(PutFixed, DoubleCases) {
  const struct {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {40.5, 11, 8, "40.50000000"},
      {-5.25, 12, 8, " -5.25000000"},
      {35.0, 11, 8, "35.00000000"},
      {0.0, 12, 8, "  0.00000000"},
      {-0.0, 12, 8, "  0.00000000"},
      {-0x1p-28, 11, 8, " 0.00000000"},  // negative, rounds to zero: no sign
      {-0x1p-26, 11, 8, "-0.00000001"},
      {std::numeric_limits<double>::denorm_min(), 11, 8, " 0.00000000"},
      {-std::numeric_limits<double>::denorm_min(), 11, 8, " 0.00000000"},
      // Exact ties go to the even neighbour.
      {12.0625, 6, 3, "12.062"},
      {12.1875, 6, 3, "12.188"},
      {-12.0625, 7, 3, "-12.062"},
      {0x1p-9, 11, 8, " 0.00195312"},      // 0.001953125
      {3 * 0x1p-9, 11, 8, " 0.00585938"},  // 0.005859375
      {0.5, 2, 0, "0."},
      {-0.5, 3, 0, " 0."},
      {1.5, 3, 0, " 2."},
      {2.5, 3, 0, " 2."},
      {-2.5, 3, 0, "-2."},
      // The stored 9.999999995 lies below the tie; 9.999999996 carries.
      {9.999999995, 11, 8, " 9.99999999"},
      {9.999999996, 11, 8, "10.00000000"},
      {-9.999999996, 12, 8, "-10.00000000"},
      // The widths' limits.
      {99.99999999, 11, 8, "99.99999999"},
      {99.999999996, 11, 8, "***********"},
      {-9.99999999, 11, 8, "-9.99999999"},
      {-9.999999996, 11, 8, "***********"},
      {100.0, 11, 8, "***********"},
      {999.99999999, 12, 8, "999.99999999"},
      {999.999999995, 12, 8, "************"},
      {-99.99999999, 12, 8, "-99.99999999"},
      {-100.0, 12, 8, "************"},
      {0.5, 1, 0, "*"},
      {1.0, 9, 8, "*********"},  // no room for a single integer digit
      {-0.0, 10, 8, "0.00000000"},
      // Infinities and NaN have no digits to show.
      {INF, 11, 8, "***********"},
      {-INF, 12, 8, "************"},
      {NAN_, 11, 8, "***********"},
      {-NAN_, 6, 3, "******"},
      // Beyond the fast path: many decimals, huge magnitudes.
      {0.1, 16, 14, "0.10000000000000"},
      {1e300, 11, 8, "***********"},
      {0x1p97, 40, 2, "       158456325028528675187087900672.00"},
      {-0x1p96, 40, 2, "       -79228162514264337593543950336.00"},
      {0x1p97 - 0x1p44, 40, 2,
       "       158456325028528657594901856256.00"},  // the fast path's largest
  };
  // EXPECT rather than ASSERT: one wrong case does not hide the ones after it.
  for (const auto& c : cases)
    EXPECT_EQ(field(c.value, c.width, c.decimals), c.text)
        << c.value << " in " << c.width << "/" << c.decimals;
}

// Singles are rounded from their stored value, not from the literal: 0.0005f is stored slightly
// above 0.0005, so it is no tie and goes up to 0.001. In six characters a negative value has room
// for one integer digit, so -9.999 fits and -10.000 does not.
TEST(PutFixed, SingleCases) {
  const struct {
    float value;
    const char* text;  // width 6, 3 decimals
  } cases[] = {
      {99.9999f, "******"},  // the out-of-window value rounds to 100.000
      {99.999f, "99.999"},
      {-9.999f, "-9.999"},
      {-9.9995f, "******"},  // stored beyond the tie
      {-9.9996f, "******"},
      {-10.0f, "******"},
      {12.0625f, "12.062"},
      {12.1875f, "12.188"},
      {0.0005f, " 0.001"},
      {-0.0004f, " 0.000"},
      {-0.0f, " 0.000"},
      {43.975f, "43.975"},
      {std::numeric_limits<float>::infinity(), "******"},
      {std::numeric_limits<float>::quiet_NaN(), "******"},
  };
  for (const auto& c : cases) EXPECT_EQ(field(c.value, 6, 3), c.text) << c.value;
}

// The width counts everything shown, sign and point included: 6/3 holds 99.999 and -9.999 at most.
struct Layout {
  int width, decimals;
};
constexpr Layout TOOL_LAYOUTS[] = {{11, 8}, {12, 8}, {6, 3}};
// Each value takes one of these in turn, by the loop index; they run from a single integer digit
// at 3/1 to 45 characters with 12 decimals.
constexpr Layout OTHER_LAYOUTS[] = {{30, 9}, {40, 0}, {25, 5}, {3, 1}, {45, 12}};

TEST(PutFixed, RandomBitPatternsMatchTheBaseline) {
  test_support::Xorshift random(0x2545F4914F6CDD1Du);
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t bits = random.next();
    double d = std::bit_cast<double>(bits);
    // The single is the upper half of the same bits, not the double rounded. Patterns with all
    // exponent bits set are infinities or NaN, for which both sides must give stars.
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
    for (Layout l : TOOL_LAYOUTS) {
      ASSERT_EQ(field(d, l.width, l.decimals), reference(d, l.width, l.decimals)) << d;
      ASSERT_EQ(field(f, l.width, l.decimals), reference(f, l.width, l.decimals)) << f;
    }
    Layout other = OTHER_LAYOUTS[i % std::size(OTHER_LAYOUTS)];
    ASSERT_EQ(field(d, other.width, other.decimals), reference(d, other.width, other.decimals))
        << d;
  }
}

// Values of every magnitude the fast path handles, around its limits too.
TEST(PutFixed, RandomMagnitudesMatchTheBaseline) {
  test_support::Xorshift random(0x7A3C0FFEE1234567u);
  for (int i = 0; i < 300000; ++i) {
    // The exponents run from -140 to 99, past the fast path's limit just below 2^97. The remainder
    // is cast to int before 140 is taken off, since the unsigned difference would wrap.
    double d = std::ldexp(random.uniform(1.0, 2.0), static_cast<int>(random.next() % 240) - 140);
    if (i % 2 != 0) d = -d;
    // Width 45 fits every value: below 2^100 there are at most 31 integer digits, and with sign,
    // point and 10 decimals that makes 43. The comparison is therefore always of digits, never of
    // stars alone.
    for (int decimals = 0; decimals <= 10; decimals += 2)
      ASSERT_EQ(field(d, 45, decimals), reference(d, 45, decimals)) << d << " " << decimals;
  }
}

TEST(PutFixed, ToolRangesMatchTheBaseline) {
  test_support::Xorshift random(0x0DDBA11CAFEF00Du);
  for (int i = 0; i < 1000000; ++i) {
    // Each range goes a little past what its field can hold on both sides, here below -10 and
    // above 100, so digits, carries at the limit and stars all occur.
    double latitude = random.uniform(-10.5, 100.5);
    double longitude = random.uniform(-100.5, 1000.5);
    float value = static_cast<float>(random.uniform(-10.5, 100.5));
    ASSERT_EQ(field(latitude, 11, 8), reference(latitude, 11, 8)) << latitude;
    ASSERT_EQ(field(longitude, 12, 8), reference(longitude, 12, 8)) << longitude;
    ASSERT_EQ(field(value, 6, 3), reference(value, 6, 3)) << value;
  }
}

// Exact ties at d decimals are the odd multiples of 2^-(d+1); test them and
// their neighbours on both sides.
TEST(PutFixed, TiesAndNeighboursMatchTheBaseline) {
  test_support::Xorshift random(0xB16B00B5DEADBEEFu);
  for (int i = 0; i < 300000; ++i) {
    // Taking off 10, an even multiple of 2^-9, leaves an odd multiple, and the arithmetic is
    // exact. A draw of 0 gives 1/512 - 10 = -9.998046875, whose ninth decimal is a lone 5; the
    // even neighbour is -9.99804688.
    double lat_tie = static_cast<double>((random.next() % 56320) * 2 + 1) * 0x1p-9 - 10.0;
    double lon_tie = static_cast<double>((random.next() % 563200) * 2 + 1) * 0x1p-9 - 100.0;
    float val_tie = static_cast<float>((random.next() % 880) * 2 + 1) * 0x1p-4f - 10.0f;
    for (double d : {lat_tie, std::nextafter(lat_tie, INF), std::nextafter(lat_tie, -INF)})
      ASSERT_EQ(field(d, 11, 8), reference(d, 11, 8)) << d;
    for (double d : {lon_tie, std::nextafter(lon_tie, INF), std::nextafter(lon_tie, -INF)})
      ASSERT_EQ(field(d, 12, 8), reference(d, 12, 8)) << d;
    // The bounds are float literals so that std::nextafter steps by one single. With the double
    // INF it would step by one double, which rounds back to the tie as a single.
    for (float f : {val_tie, std::nextafter(val_tie, 1e9f), std::nextafter(val_tie, -1e9f)})
      ASSERT_EQ(field(f, 6, 3), reference(f, 6, 3)) << f;
  }
}

// The answer's specialised fields against the general field and the
// library's baseline: each value in all three layouts it can meet.
void expect_answer_fields(double d) {
  // One buffer serves all three writers, sized for the longest field; the shorter ones are
  // compared by their first 11 and 6 characters. A failed ASSERT returns from this helper only, so
  // the calling loop goes on with its next value.
  std::string text(12, '#');
  ASSERT_EQ(put_latitude(text.data(), d), text.data() + 11);
  ASSERT_EQ(text.substr(0, 11), field(d, 11, 8)) << d;
  ASSERT_EQ(text.substr(0, 11), reference(d, 11, 8)) << d;
  ASSERT_EQ(put_longitude(text.data(), d), text.data() + 12);
  ASSERT_EQ(text, field(d, 12, 8)) << d;
  ASSERT_EQ(text, reference(d, 12, 8)) << d;
  // Doubles that lie one step apart mostly become the same single here, so this part gains little
  // from the callers' neighbours.
  const auto f = static_cast<float>(d);
  ASSERT_EQ(put_value(text.data(), f), text.data() + 6);
  ASSERT_EQ(text.substr(0, 6), field(f, 6, 3)) << f;
  ASSERT_EQ(text.substr(0, 6), reference(f, 6, 3)) << f;
}

TEST(AnswerFields, BoundariesMatchTheGeneralField) {
  const double cases[] = {0.0,
                          -0.0,
                          40.5,
                          -5.25,
                          99.9999f,
                          100.0,
                          -100.0,
                          1000.0,
                          -1000.0,
                          99.99999999,
                          99.999999995,
                          99.999999996,
                          -9.999999995,
                          -9.999999996,
                          999.999999995,
                          999.99999999,
                          -99.999999995,
                          0x1p-28,
                          -0x1p-28,
                          -0x1p-27,
                          0x1p-27,
                          0x1p7,
                          -0x1p7,
                          0x1p10,
                          -0x1p10,
                          0x1p11,
                          99.9995,
                          99.9994999,
                          -9.9995,
                          -9.9994999,
                          12.0625,
                          12.1875,
                          -0.0005,
                          0.0005,
                          INF,
                          -INF,
                          NAN_,
                          -NAN_,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max()};
  // The steps also reach the special values: above the largest double lies infinity, below
  // infinity the largest double, beside zero the smallest subnormals; NaN stays NaN.
  for (double d : cases) {
    expect_answer_fields(d);
    expect_answer_fields(std::nextafter(d, INF));
    expect_answer_fields(std::nextafter(d, -INF));
  }
}

TEST(AnswerFields, RandomValuesMatchTheGeneralField) {
  test_support::Xorshift random(0x9E3779B97F4A7C15u);
  for (int i = 0; i < 300000; ++i) {
    expect_answer_fields(std::bit_cast<double>(random.next()));
    // The next three draws aim where the fields show digits: around the longitude's limits, around
    // those of the latitude and value, and at small magnitudes, down to about 2^-50, where
    // rounding to zero must drop the sign.
    expect_answer_fields(random.uniform(-1100.0, 1100.0));
    expect_answer_fields(random.uniform(-11.0, 110.0));
    expect_answer_fields(
        std::ldexp(random.uniform(-2.0, 2.0), static_cast<int>(random.next() % 60) - 50));
    // Ties at 8 and at 3 decimals, and their neighbours.
    const double tie8 = static_cast<double>((random.next() % 1126400) * 2 + 1) * 0x1p-9 - 1100;
    // These ties are multiples of 1/16 and small enough to be exact as singles too, so put_value
    // meets the true tie at 3 decimals.
    const double tie3 = static_cast<double>((random.next() % 1760) * 2 + 1) * 0x1p-4 - 110;
    for (double d : {tie8, tie3}) {
      expect_answer_fields(d);
      expect_answer_fields(std::nextafter(d, INF));
      expect_answer_fields(std::nextafter(d, -INF));
    }
  }
}

// Every single from -16 to 128 whose bits end in a given pattern: the value
// field sees each exponent and each rounding position.
TEST(AnswerFields, SinglesAcrossTheValueRangeMatchTheGeneralField) {
  std::string text(6, '#');
  for (float start : {0x1p-20f, -0x1p-20f}) {
    // Starts near 1e-6, which shows as zero, and runs past the field's limits of 100 and -10 into
    // the stars.
    for (float f = start; std::fabs(f) < (f > 0 ? 129.0f : 17.0f);) {
      put_value(text.data(), f);
      ASSERT_EQ(text, field(f, 6, 3)) << f;
      ASSERT_EQ(text, reference(f, 6, 3)) << f;
      auto bits = std::bit_cast<std::uint32_t>(f);
      // Adding to the bits raises the magnitude for either sign and carries into the next exponent
      // by itself. As 97 is odd and each exponent takes some 86000 steps, the low 16 bits go
      // through all their patterns within each full exponent.
      f = std::bit_cast<float>(bits + 97);
    }
  }
}

}  // namespace
}  // namespace zolvek::records
