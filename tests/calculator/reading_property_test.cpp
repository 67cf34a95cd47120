// No text is answered for another point: numbers printed in every form the
// reading takes, in lines of every kind of separator, read back to the same
// doubles; angles read back to the double nearest their exact value; and
// random fields are read exactly as an independent model of the grammar (a
// regular expression and from_chars) reads them, or refused where it refuses.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/reading.h"
#include "support/random.h"

namespace zolvek::calculator {
namespace {

using test_support::Xorshift;

std::string pick(Xorshift& random, std::initializer_list<std::string_view> choices) {
  return std::string(choices.begin()[random.next() % choices.size()]);
}

// A finite double: near the window, a whole number, or any bit pattern.
double random_double(Xorshift& random) {
  switch (random.next() % 4) {
    case 0:
      return random.uniform(-180.0, 180.0);
    case 1:
      return static_cast<double>(static_cast<std::int64_t>(random.next() % 2000) - 1000);
    default:
      for (;;) {
        double value = std::bit_cast<double>(random.next());
        if (std::isfinite(value)) return value;
      }
  }
}

std::string shortest(double value) {
  std::array<char, 64> buffer;
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + 64, value).ptr};
}

// The value in one of the forms a user writes; `letters` is "NS" or "EW".
std::string printed(Xorshift& random, double value, std::string_view letters) {
  std::array<char, 64> buffer;
  switch (random.next() % 6) {
    case 0:
      return shortest(value);
    case 1:
      std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
      return buffer.data();
    case 2:
      std::snprintf(buffer.data(), buffer.size(), "%+.16E", value);
      return buffer.data();
    case 3: {
      std::string magnitude = shortest(std::fabs(value));
      std::string letter(1, letters[std::signbit(value) ? 1 : 0]);
      return random.next() % 2 ? letter + magnitude : magnitude + letter;
    }
    case 4:
      return std::string("\"") + shortest(value) + "\"";
    default:
      std::snprintf(buffer.data(), buffer.size(), "%.17e", value);
      return buffer.data();
  }
}

std::string blanks(Xorshift& random, bool at_least_one) {
  std::string text;
  for (std::uint64_t n = random.next() % 3 + (at_least_one ? 1 : 0); n > 0; --n)
    text += random.next() % 2 ? ' ' : '\t';
  return text;
}

TEST(ReadingProperty, NumbersInEveryFormReadBackToTheSameDoubles) {
  Xorshift random(20270102);
  for (int i = 0; i < 20000; ++i) {
    double lat = random_double(random), lon = random_double(random);
    bool swapped = random.next() % 4 == 0;
    std::vector<std::string> fields{printed(random, swapped ? lon : lat, swapped ? "EW" : "NS"),
                                    printed(random, swapped ? lat : lon, swapped ? "NS" : "EW")};
    std::vector<std::string> rest;
    for (std::uint64_t n = random.next() % 3; n > 0; --n)
      rest.push_back(pick(random, {"x", "\"a b\"", "\"a,b;c\"", "7", "\"\"\"\"", "#"}));
    fields.insert(fields.end(), rest.begin(), rest.end());
    std::string separator = pick(random, {" ", ",", ";"});
    std::string line = blanks(random, false);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0)
        line += separator == " " ? blanks(random, true)
                                 : blanks(random, false) + separator + blanks(random, false);
      line += fields[f];
    }
    line += blanks(random, false);
    if (random.next() % 4 == 0) line += '\r';

    SCOPED_TRACE(line);
    Record record;
    std::optional<ReadFailure> failure =
        read_record(line, swapped ? swapped_columns() : Columns{}, record);
    ASSERT_FALSE(failure) << describe(*failure);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(record.lat), std::bit_cast<std::uint64_t>(lat));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(record.lon), std::bit_cast<std::uint64_t>(lon));
    ASSERT_EQ(record.rest.size(), rest.size());
    for (std::size_t f = 0; f < rest.size(); ++f) EXPECT_EQ(record.rest[f].text, rest[f]);
  }
}

// Whether `value` is the double nearest to numerator / denominator (value >= 1,
// so that its unit in the last place is 2^(exponent - 53) with at most 52
// bits of fraction).
__extension__ typedef __int128 Wide;

bool nearest(double value, std::uint64_t numerator, std::uint64_t denominator) {
  int exponent = 0;
  double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
  auto mantissa = static_cast<Wide>(std::ldexp(fraction, 53));
  int shift = 53 - exponent;  // value = mantissa / 2^shift
  Wide error = mantissa * static_cast<Wide>(denominator) - (static_cast<Wide>(numerator) << shift);
  if (error < 0) error = -error;
  return 2 * error <= static_cast<Wide>(denominator);
}

TEST(ReadingProperty, AnglesReadToTheDoubleNearestTheirExactValue) {
  Xorshift random(4030);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t degrees = random.next() % 180 + 1, minutes = random.next() % 60,
                  seconds = random.next() % 60, decimals = random.next() % 10;
    std::uint64_t fraction = 0, scale = 1;
    std::string fraction_text;
    for (std::uint64_t d = 0; d < decimals; ++d) {
      std::uint64_t digit = random.next() % 10;
      fraction = fraction * 10 + digit;
      scale *= 10;
      fraction_text += static_cast<char>('0' + digit);
    }
    std::string tail = decimals ? std::string(".") + fraction_text : "";
    std::string d = std::to_string(degrees), m = std::to_string(minutes),
                s = std::to_string(seconds);
    bool with_seconds = random.next() % 3 != 0;
    std::string text;
    std::uint64_t numerator = 0, denominator = 0;
    if (with_seconds) {
      text = pick(random, {d + "d" + m + "'" + s + tail + "\"", d + ":" + m + ":" + s + tail,
                           d + "\u00b0" + m + "\u2032" + s + tail + "\u2033",
                           d + "d" + m + "'" + s + tail + "''", d + "d" + m + "'" + s + tail});
      numerator = ((degrees * 60 + minutes) * 60 + seconds) * scale + fraction;
      denominator = 3600 * scale;
    } else {
      text = pick(random, {d + "d" + m + tail + "'", d + ":" + m + tail,
                           d + "\u00b0" + m + tail + "\u2032"});
      numerator = (degrees * 60 + minutes) * scale + fraction;
      denominator = 60 * scale;
    }
    bool south = random.next() % 2;
    std::string field =
        south ? pick(random, {std::string("-") + text, text + "S", std::string("S") + text})
              : pick(random, {text, std::string("+") + text, text + "N", std::string("N") + text});
    std::string line = field + " 1";
    SCOPED_TRACE(line);
    Record record;
    std::optional<ReadFailure> failure = read_record(line, Columns{}, record);
    ASSERT_FALSE(failure) << describe(*failure);
    EXPECT_EQ(std::signbit(record.lat), south);
    EXPECT_TRUE(nearest(std::fabs(record.lat), numerator, denominator)) << shortest(record.lat);
  }
}

// The grammar of one field, written independently of the reader: a decimal
// or an angle, with a sign or a hemisphere letter.
const std::regex& field_grammar() {
  static const std::regex grammar(R"(^(?:([+-]?)|([NSEW]))(?:(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"
                                  R"(|(\d+(?:\.\d+)?)(?:d|°)|(\d+)(?:d|°)(\d+(?:\.\d+)?)(?:'|′))"
                                  R"(|(\d+)(?:d|°)(\d+)(?:'|′)(\d+(?:\.\d+)?)(?:"|″|'')?)"
                                  R"(|(\d+):(\d+(?:\.\d+)?)|(\d+):(\d+):(\d+(?:\.\d+)?)))"
                                  R"(([NSEW]?)$)");
  return grammar;
}

double number(const std::string& text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The model's reading of a field: its value, or nullopt where it refuses.
std::optional<double> model(const std::string& field) {
  std::smatch m;
  if (!std::regex_match(field, m, field_grammar())) return std::nullopt;
  bool prefix = m[2].length() > 0, suffix = m[16].length() > 0, sign = m[1].length() > 0;
  if ((prefix && suffix) || (sign && suffix)) return std::nullopt;
  std::string letter = prefix ? m[2].str() : m[16].str();
  bool negative = m[1] == "-" || letter == "S" || letter == "W";
  double value = 0.0;
  auto sexagesimal = [&](int d, int mi, int s) {
    double minutes = number(m[mi].str()), seconds = s ? number(m[s].str()) : 0.0;
    if (minutes >= 60 || seconds >= 60) return false;
    value = number(m[d].str()) + minutes / 60 + seconds / 3600;
    return true;
  };
  if (m[3].matched) {
    std::string text = m[3].str() + m[4].str();
    double read = 0.0;
    if (std::from_chars(text.data(), text.data() + text.size(), read).ec != std::errc{})
      return std::nullopt;
    value = read;
  } else if (m[5].matched) {
    value = number(m[5].str());
  } else if (!(m[6].matched    ? sexagesimal(6, 7, 0)
               : m[8].matched  ? sexagesimal(8, 9, 10)
               : m[11].matched ? sexagesimal(11, 12, 0)
                               : sexagesimal(13, 14, 15))) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

TEST(ReadingProperty, RandomFieldsAreReadAsTheGrammarSaysOrRefused) {
  Xorshift random(7);
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string field;
    for (std::uint64_t n = random.next() % 7 + 1; n > 0; --n)
      field += pick(random, {"1", "7", "0", "5", "59", "60", ".",      ".",      "e",      "E",
                             "+", "-", "d", "q", "D",  ":",  "'",      "\"",     "''",     "N",
                             "S", "E", "W", "*", "/",  "T",  "\u00b0", "\u2032", "\u2033", "x"});
    if (field.front() == '"')
      field = std::string("1") + field;  // a field that opens a quote is not a number
    std::string line = std::string("45 ") + field;
    SCOPED_TRACE(line);
    Record record;
    std::optional<ReadFailure> failure = read_record(line, Columns{}, record);
    std::optional<double> expected = model(field);
    bool letter_swaps = !failure && (field.front() == 'N' || field.front() == 'S' ||
                                     (field.back() == 'N' || field.back() == 'S'));
    if (!expected) {
      EXPECT_TRUE(failure) << "read as " << shortest(record.lon);
      continue;
    }
    // N or S makes the field the latitude, and 45 (no letter) the longitude.
    ASSERT_FALSE(failure) << describe(*failure);
    ++accepted;
    double read = letter_swaps ? record.lat : record.lon;
    EXPECT_NEAR(read, *expected, std::fabs(*expected) * 1e-15) << shortest(read);
    EXPECT_EQ(std::signbit(read), std::signbit(*expected));
  }
  EXPECT_GT(accepted, 1000);  // the mixes reach the accepted forms, not only refusals
}

}  // namespace
}  // namespace zolvek::calculator
