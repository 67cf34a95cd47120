// The answers as text, CSV and JSON Lines, byte for byte: the columns each
// layout asks for, the numbers (shortest, fixed decimals, none), the fields
// passed through and their quoting, and the line in place of a bad record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calculator/formats.h"

namespace zolvek::calculator {
namespace {

// Asks for lat, lon and the value only, each number in its shortest round-trip text.
const Layout plain{};
// Adds h, H, xi, eta and sigma to the row and gives three decimals to the value and to these. The
// coordinates keep their shortest text, so 40.5 does not become 40.500.
const Layout everything{true, true, true, 3};

// Fields passed through, as a line gives them.
const std::vector<Field> rest{{"station", false},
                              {"\"a,b\"", true},
                              {"\"say \"\"hi\"\"\"", true},
                              {"\" lead\"", true},
                              {"\"\"", true}};

// Leaves every other field of the answer unset. A value of nullopt stands for a query without an
// answer, which is different from 0.0.
Answer point(double lat, double lon, std::optional<double> value) {
  Answer answer;
  answer.lat = lat;
  answer.lon = lon;
  answer.value = value;
  return answer;
}

// H agrees with h minus the value: 100 - 51.2345678 = 48.7654322. The sigma of 0.0504 rounds to
// 0.050, which shows that trailing zeros stay when decimals are fixed.
Answer full_answer() {
  Answer answer = point(40.5, -5.25, 51.2345678);
  answer.h = 100.0;
  answer.H = 48.7654322;
  answer.xi = -1.5;
  answer.eta = 2.25;
  answer.sigma = 0.0504;
  return answer;
}

// h comes from the query, so it is still written when there is no value, while H, xi, eta and
// sigma are missing along with the value.
Answer outside() {
  Answer answer = point(45.5, 3.0, std::nullopt);
  answer.h = 100.0;
  return answer;
}

// The tab, the byte that is not UTF-8 and the quotes set around the text in the message make each
// format show its own escaping of the same failure.
const ReadFailure bad_field{Problem::not_a_number, 2, "x\tb\xff", 0};

// Shorter numbers are padded on the left to 13 columns. Fields passed through follow after one
// blank each, with their quotes as they came.
TEST(TextFormat, WritesFieldsOf13ColumnsTwoBlanksApart) {
  std::string out;
  Answer answer = point(40.5, -5.25, 51.2345678);
  put_text(out, plain, answer);
  answer.rest = std::span(rest).first(2);
  put_text(out, plain, answer);
  put_text(out, everything, full_answer());
  put_text(out, everything, outside());
  // A number longer than 13 characters is written whole and widens its line; cutting it would
  // change the coordinate.
  put_text(out, plain, point(40.504166666666666, -123.45678901234567, 0.0));
  EXPECT_EQ(out,
            "         40.5          -5.25     51.2345678\n"
            "         40.5          -5.25     51.2345678 station \"a,b\"\n"
            "         40.5          -5.25         51.235        100.000         48.765"
            "         -1.500          2.250          0.050\n"
            "         45.5              3            NaN        100.000            NaN"
            "            NaN            NaN            NaN\n"
            "40.50416666666666  -123.45678901234567              0\n");
}

// A kept line loses its carriage return but not its indentation, and a line of blanks alone
// becomes empty. The error line starts with # and so has the form of a comment itself.
TEST(TextFormat, KeepsCommentsAndBlankLinesAndGivesErrorLines) {
  std::string out;
  put_text_kept(out, "# lat lon\r");
  put_text_kept(out, "  # indented");
  put_text_kept(out, " \t ");
  put_text_kept(out, "");
  put_text_error(out, 7, bad_field);
  EXPECT_EQ(out, "# lat lon\n  # indented\n\n\n# record 7: field 2 \"x\tb\xff\": not a number\n");
}

TEST(CsvFormat, WritesAHeaderRowAndQuotesWhereItMust) {
  std::string out;
  put_csv_header(out, plain, {});
  put_csv_header(out, everything, std::span(rest).first(2));
  Answer answer = point(40.5, -5.25, 51.2345678);
  // The last field is a quoted empty one and comes out as nothing at all, hence the comma at the
  // end of the expected row.
  answer.rest = rest;
  put_csv(out, plain, answer);
  put_csv(out, everything, full_answer());
  put_csv(out, everything, outside());
  // The three columns of the plain layout stay empty and the message takes a fourth. Its inner
  // quotes are doubled, while the tab and the odd byte pass unchanged.
  put_csv_error(out, plain, 3, bad_field);
  EXPECT_EQ(out,
            "lat,lon,value\n"
            "lat,lon,value,h,H,xi,eta,sigma,station,\"a,b\"\n"
            "40.5,-5.25,51.2345678,station,\"a,b\",\"say \"\"hi\"\"\",\" lead\",\n"
            "40.5,-5.25,51.235,100.000,48.765,-1.500,2.250,0.050\n"
            "45.5,3,,100.000,,,,\n"
            ",,,\"record 3: field 2 \"\"x\tb\xff\"\": not a number\"\n");
}

TEST(JsonFormat, WritesOneObjectPerRecordWithNullsAndEscapes) {
  std::string out;
  Answer answer = point(40.5, -5.25, 51.2345678);
  put_json(out, plain, answer);
  put_json(out, everything, full_answer());
  put_json(out, everything, outside());
  // The flag decides what a quote means: a quoted field loses its outer quotes, while in an
  // unquoted one the quote is text and gets escaped. In the last field each undecodable byte gives
  // its own replacement character, so the cut-off pair at the end gives two, and the parenthesis
  // after the broken lead byte survives.
  std::vector<Field> texts{{"\"a,b\"", true},
                           {"tab\there", false},
                           {"40\u00b0N", false},
                           {"back\\slash\"", false},
                           {"\xff\xc3(\xe2\x82", false}};
  answer.rest = texts;
  put_json(out, plain, answer);
  // An error object holds only the record number and the message, with no null coordinates.
  put_json_error(out, 3, bad_field);
  EXPECT_EQ(out,
            "{\"lat\":40.5,\"lon\":-5.25,\"value\":51.2345678}\n"
            "{\"lat\":40.5,\"lon\":-5.25,\"value\":51.235,\"h\":100.000,\"H\":48.765,"
            "\"xi\":-1.500,\"eta\":2.250,\"sigma\":0.050}\n"
            "{\"lat\":45.5,\"lon\":3,\"value\":null,\"h\":100.000,\"H\":null,"
            "\"xi\":null,\"eta\":null,\"sigma\":null}\n"
            "{\"lat\":40.5,\"lon\":-5.25,\"value\":51.2345678,\"rest\":[\"a,b\",\"tab\\u0009here\","
            "\"40\u00b0N\",\"back\\\\slash\\\"\",\"\ufffd\ufffd(\ufffd\ufffd\"]}\n"
            "{\"record\":3,\"error\":\"field 2 \\\"x\\u0009b\ufffd\\\": not a number\"}\n");
}

// The numbers of every format come from one rendering: shortest round trip,
// or the decimals asked for, rounded from the exact binary value.
TEST(Numbers, ShortestOrFixedDecimalsAndNoneForWhatIsNotFinite) {
  // Cuts the value out of a whole CSV row: "0,0,0.1" and its line end are 8 characters, so 3 are
  // taken from position 4. Negative decimals ask for the shortest text.
  auto value = [](double v, int decimals) {
    std::string out;
    Layout layout;
    layout.decimals = decimals;
    put_csv(out, layout, point(0.0, 0.0, v));
    return out.substr(4, out.size() - 5);  // "0,0," ... "\n"
  };
  EXPECT_EQ(value(0.1, -1), "0.1");
  EXPECT_EQ(value(1e21, -1), "1e+21");
  EXPECT_EQ(value(1e-7, -1), "1e-07");
  EXPECT_EQ(value(-0.0, -1), "-0");
  // This tie would give 52 under either rounding rule; 0.125 below is the one that tells
  // ties-to-even from ties-away.
  EXPECT_EQ(value(51.5, 0), "52");
  EXPECT_EQ(value(2.675, 2),
            "2.67");  // the double is 2.67499999999999982236431605997495353221893310546875
  EXPECT_EQ(value(0.125, 2), "0.12");  // an exact tie, to even
  // Asking for 60 decimals is cut down to max_decimals.
  EXPECT_EQ(value(1.0, 60), std::string("1.") + std::string(max_decimals, '0'));
  EXPECT_EQ(value(std::numeric_limits<double>::infinity(), 3), "");
  EXPECT_EQ(value(std::nan(""), -1), "");
}

// A coordinate's text written as it stands is exactly std::to_chars's
// shortest text for its value, and any other text is left to to_chars:
// decimals of every length, trailing and leading zeros, signs, exponents,
// tiny and huge magnitudes, in the JSON of both coordinates.
TEST(Numbers, CoordinatesAsWrittenAreTheirShortestText) {
  // The fixed seed and the plain remainders give the same texts on every run, so a failure can be
  // repeated.
  std::mt19937_64 random(27);
  auto digits = [&](std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
    return d;
  };
  // Includes texts that must not be copied as they stand: 0.0001 is longer than 1e-04, which
  // to_chars prefers, while 0.001 is as long as 1e-03 and stays decimal. The long entries lie on
  // both sides of 15 significant digits.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "0.0",
                                    "1e5",
                                    "+5",
                                    ".5",
                                    "5.",
                                    "0.0001",
                                    "0.001",
                                    "1200",
                                    "1e+21",
                                    "-0.0005",
                                    "100000000000000000000",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.1234567890123456",
                                    "40.50",
                                    "-3.000",
                                    "7.",
                                    "1200.00",
                                    "0.00010",
                                    "0.0010",
                                    "123456789012345.0",
                                    "1234567890123456.0",
                                    "0.1234567890123450"};
  for (int k = 0; k < 20000; ++k) {
    std::string text = random() % 3 == 0 ? "-" : "";
    text += random() % 4 == 0 ? "0" : digits(1 + random() % 18);
    // The fraction may have no digits, which gives texts ending in a bare point.
    if (random() % 4 != 0) {
      text += '.';
      text += digits(random() % 18);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const double value = std::strtod(text.c_str(), nullptr);
    Answer written = point(value, value, std::nullopt);
    // Only this answer carries the text; the one it is compared with has just the number, so its
    // output is what to_chars gives.
    written.lat_text = text;
    written.lon_text = text;
    std::string with, without;
    put_json(with, plain, written);
    put_json(without, plain, point(value, value, std::nullopt));
    ASSERT_EQ(with, without) << text;
  }
}

}  // namespace
}  // namespace zolvek::calculator
