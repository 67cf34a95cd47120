// The query records: every kind of text a user's file holds read right or
// refused with the field and what is wrong, the column choices, headers and
// the failure's words.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/reading.h"

namespace zolvek::calculator {
namespace {

// Field numbers count from 1, 0 stands for a value the line is not asked for, and the last member
// says that the user chose the order. by_default and chosen_1_2 both look for the latitude in
// field 1, but only by_default lets hemisphere letters swap the two: "5.25W 40.5N" reads as 40.5,
// -5.25 by default and is refused as longitude_in_latitude_column once the order is chosen.
const Columns by_default{};
const Columns chosen_1_2{1, 2, 0, 0, true};
const Columns with_h{1, 2, 3, 0, true};
const Columns with_sigma{1, 2, 3, 4, true};
const Columns from_2_3{2, 3, 0, 0, true};

// One line and the whole record it must give. h and sigma_h default to nullopt and rest to empty,
// so a row that leaves them out still asserts that they are absent. rest holds the fields as
// written, quotes included.
struct Accepted {
  std::string_view line;
  Columns columns;
  double lat, lon;
  std::optional<double> h = std::nullopt, sigma_h = std::nullopt;
  std::vector<std::string_view> rest = {};
};

// The angle's exact rational rounded once: the sum is exact for these parts.
constexpr double dms(double d, double m, double s) {
  // For 40d30'15" this is (2430 * 60 + 15) / 3600 = 145815 / 3600, where only the division rounds;
  // adding 40 + 30 / 60 + 15 / 3600 would round several times and could miss the exact comparison
  // below by a last bit. The parts must not be negative: dms(-5, 15, 0) gives -4.75, which is why
  // the rows write -5.25 for -5d15'.
  return ((d * 60 + m) * 60 + s) / 3600;
}

TEST(ReadRecord, ReadsEveryAcceptedForm) {
  // Some rows differ by one character from another meaning. An E with digits after it is an
  // exponent ("5E3" is 5000), without them a hemisphere ("5E" is 5 east). Inside quotes a doubled
  // quote stands for one, so the field "40d30'15""" holds 40d30'15" and its last mark closes the
  // seconds. With commas an empty field counts and a trailing comma opens one more:
  // "40.5,-5.25,,x," leaves "", "x" and "".
  const std::vector<Accepted> cases = {
      {"40.5 -5.25", by_default, 40.5, -5.25},
      {"40.5\t-5.25", by_default, 40.5, -5.25},
      {"  40.5 \t  -5.25  ", by_default, 40.5, -5.25},
      {"40.5,-5.25", by_default, 40.5, -5.25},
      {"40.5 , -5.25", by_default, 40.5, -5.25},
      {"40.5;-5.25", by_default, 40.5, -5.25},
      {"40.5\t;\t-5.25", by_default, 40.5, -5.25},
      {"40.5 -5.25\r", by_default, 40.5, -5.25},
      {"+40.5 -525e-2", by_default, 40.5, -5.25},
      {"4.05E1 -0.0525E+2", by_default, 40.5, -5.25},
      {".5 5.", by_default, 0.5, 5.0},
      {"40 -5", by_default, 40.0, -5.0},
      {"5E3 1", by_default, 5000.0, 1.0},
      {"40d30'15\" -5d15'", by_default, dms(40, 30, 15), -5.25},
      {"40\u00b030\u203215\u2033 5\u00b015\u2032W", by_default, dms(40, 30, 15), -5.25},
      {"40\u00b030'15'' -5\u00b0", by_default, dms(40, 30, 15), -5.0},
      {"40:30:15 -5:15", by_default, dms(40, 30, 15), -5.25},
      {"40d30.5' -5d", by_default, dms(40, 30.5, 0), -5.0},
      {"40:30.5 -5.25", by_default, dms(40, 30.5, 0), -5.25},
      {"40d30'15 -5.25", by_default, dms(40, 30, 15), -5.25},
      {"40d30'15.25\"N 5d15'W", by_default, dms(40, 30, 15.25), -5.25},
      {"N40.5 W5.25", by_default, 40.5, -5.25},
      {"40.5N 5.25W", by_default, 40.5, -5.25},
      {"S40.5 E5.25", by_default, -40.5, 5.25},
      {"5E 40N", by_default, 40.0, 5.0},
      // The letters tell which field is which when the order is not chosen.
      {"5.25W 40.5N", by_default, 40.5, -5.25},
      {"5.25 40.5N", by_default, 40.5, 5.25},
      {"5.25W 40.5", by_default, 40.5, -5.25},
      {"5.25W 40.5N", swapped_columns(), 40.5, -5.25},
      {"-5.25 40.5", swapped_columns(), 40.5, -5.25},
      {"id7 40.5 -5.25", from_2_3, 40.5, -5.25, {}, {}, {"id7"}},
      {"40.5 -5.25 100.25 0.05", with_sigma, 40.5, -5.25, 100.25, 0.05},
      {"40.5 -5.25 -12 0", with_sigma, 40.5, -5.25, -12.0, 0.0},
      {"40.5 -5.25 100 station  7", by_default, 40.5, -5.25, {}, {}, {"100", "station", "7"}},
      {"40.5 -5.25 # Madrid", by_default, 40.5, -5.25, {}, {}, {"#", "Madrid"}},
      // Quoted fields: a quoted number is a number; a quoted text is passed through.
      {"\"40.5\",\"-5.25\"", by_default, 40.5, -5.25},
      {"40.5,-5.25,\"a,b\",\"New York\"",
       by_default,
       40.5,
       -5.25,
       {},
       {},
       {"\"a,b\"", "\"New York\""}},
      {"\"40d30'15\"\"\" -5.25", by_default, dms(40, 30, 15), -5.25},
      {"40.5 -5.25 \"a \"\"b\"\" c\" \"\"",
       by_default,
       40.5,
       -5.25,
       {},
       {},
       {"\"a \"\"b\"\" c\"", "\"\""}},
      {"40.5,-5.25,,x,", by_default, 40.5, -5.25, {}, {}, {"", "x", ""}},
      {"1e-310 -0", by_default, 1e-310, -0.0},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.line);
    Record record;
    std::optional<ReadFailure> failure = read_record(c.line, c.columns, record);
    // A refused row ends the whole test here, since there would be no reading to compare; later
    // rows then do not run. The message is evaluated only on failure, so the optional it
    // dereferences holds a value.
    ASSERT_FALSE(failure) << describe(*failure);
    EXPECT_EQ(record.kind, LineKind::data);
    EXPECT_EQ(record.lat, c.lat);
    EXPECT_EQ(record.lon, c.lon);
    // -0.0 == 0.0, so the comparison above cannot see a lost sign; the row "1e-310 -0" needs this
    // one.
    EXPECT_EQ(std::signbit(record.lon), std::signbit(c.lon));
    EXPECT_EQ(record.h, c.h);
    EXPECT_EQ(record.sigma_h, c.sigma_h);
    // Only the texts are gathered, because the table holds plain views; whether a field was quoted
    // still shows, as its quotes are part of the text.
    std::vector<std::string_view> rest;
    for (const Field& field : record.rest) rest.push_back(field.text);
    EXPECT_EQ(rest, c.rest);
  }
}

// These lines hold no coordinates and yet are no failure: read_record returns nullopt and kind
// alone tells them from data, so a caller must look at kind before using lat and lon. A lone
// carriage return, left by a CRLF line end, still counts as blank.
TEST(ReadRecord, KeepsBlankAndCommentLines) {
  for (auto [line, kind] :
       std::vector<std::pair<std::string_view, LineKind>>{{"", LineKind::blank},
                                                          {" \t ", LineKind::blank},
                                                          {"\r", LineKind::blank},
                                                          {"# lat lon", LineKind::comment},
                                                          {"  \t# indented", LineKind::comment},
                                                          {"#", LineKind::comment}}) {
    // A new record for each line, so that a kind left over from the previous row cannot pass for
    // this one's.
    Record record;
    EXPECT_FALSE(read_record(line, by_default, record)) << line;
    EXPECT_EQ(record.kind, kind) << line;
  }
}

// field counts from 1 and is 0 when the line as a whole is at fault. text is the faulty field as
// written, quotes included; for a missing field it is the whole line, and field is the number that
// was not found.
struct Refused {
  std::string_view line;
  Columns columns;
  Problem problem;
  int field;
  std::string_view text;
};

TEST(ReadRecord, RefusesWhatItDoesNotReadAsWritten) {
  // The expected field follows from how the line splits. "41,2 1,5" splits at its commas into
  // "41", "2 1" and "5", so the blank is found in field 2. Quotes keep a comma from splitting, so
  // "41,2" in quotes stays one field and is refused for its decimal comma instead. In "5"" the
  // doubled quote is a quote within the text, which leaves the field unclosed.
  const std::vector<Refused> cases = {
      // Separators of two kinds: decimal commas are never separators.
      {"41,2 1,5", by_default, Problem::blanks_with_commas, 2, "2 1"},
      {"40,5 -5,25", by_default, Problem::blanks_with_commas, 2, "5 -5"},
      {"41,2 1,5", from_2_3, Problem::blanks_with_commas, 2, "2 1"},
      {"40.5;-5.25 x", by_default, Problem::blanks_with_semicolons, 2, "-5.25 x"},
      {"41,2;1,5", by_default, Problem::commas_with_semicolons, 0, "41,2;1,5"},
      {"40.5,-5.25,New York", by_default, Problem::blanks_with_commas, 3, "New York"},
      {"\"41,2\" 1", by_default, Problem::decimal_comma, 1, "\"41,2\""},
      // Fortran's exponents, and minutes without their mark (both read as 4e31 by the free form).
      {"4d1 -5", by_default, Problem::d_or_q_exponent, 1, "4d1"},
      {"40d30 -5d15", by_default, Problem::d_or_q_exponent, 1, "40d30"},
      {"40.5 2.5Q-3", by_default, Problem::d_or_q_exponent, 2, "2.5Q-3"},
      {"Toledo 39.86 -4.02", by_default, Problem::not_a_number, 1, "Toledo"},
      {"FID 3", by_default, Problem::not_a_number, 1, "FID"},
      {"T 1", by_default, Problem::logical, 1, "T"},
      {"40 .false.", by_default, Problem::logical, 2, ".false."},
      {"2* 40", by_default, Problem::repeat_count, 1, "2*"},
      {"2*40.5 1", by_default, Problem::repeat_count, 1, "2*40.5"},
      {"40.5 /", by_default, Problem::slash, 2, "/"},
      {"40.5 -5.25/", by_default, Problem::slash, 2, "-5.25/"},
      {"40.5", by_default, Problem::missing_field, 2, "40.5"},
      {"40.5 -5.25", with_h, Problem::missing_field, 3, "40.5 -5.25"},
      {"40.5,", by_default, Problem::empty_field, 2, ""},
      {",-5.25", by_default, Problem::empty_field, 1, ""},
      {"40:60 1", by_default, Problem::minutes_or_seconds_over_59, 1, "40:60"},
      {"40 1d30'60\"", by_default, Problem::minutes_or_seconds_over_59, 2, "1d30'60\""},
      {"-5.25W 40", by_default, Problem::sign_with_hemisphere, 1, "-5.25W"},
      {"N-40 1", by_default, Problem::sign_with_hemisphere, 1, "N-40"},
      {"40N 41S", by_default, Problem::two_latitudes, 2, "41S"},
      {"5W 6E", by_default, Problem::two_longitudes, 2, "6E"},
      {"5.25W 40.5N", chosen_1_2, Problem::longitude_in_latitude_column, 1, "5.25W"},
      {"40.5 41N", chosen_1_2, Problem::latitude_in_longitude_column, 2, "41N"},
      {"40.5N 5.25W", swapped_columns(), Problem::longitude_in_latitude_column, 2, "5.25W"},
      {"40 5 100N", with_h, Problem::angle_as_height, 3, "100N"},
      {"40 5 100d", with_h, Problem::angle_as_height, 3, "100d"},
      {"40 5 100 -0.1", with_sigma, Problem::negative_sigma, 4, "-0.1"},
      {"1e999 1", by_default, Problem::out_of_range, 1, "1e999"},
      {"1e-400 1", by_default, Problem::out_of_range, 1, "1e-400"},
      {"\"40.5 1", by_default, Problem::unclosed_quote, 1, "\"40.5 1"},
      {"40 \"5\"\"", by_default, Problem::unclosed_quote, 2, "\"5\"\""},
      {"\"40.5\"x 1", by_default, Problem::text_after_quote, 1, "\"40.5\"x 1"},
      // What from_chars or strtod would take and a user did not write as a number.
      {"inf 1", by_default, Problem::not_a_number, 1, "inf"},
      {"nan 1", by_default, Problem::not_a_number, 1, "nan"},
      {"0x10 1", by_default, Problem::not_a_number, 1, "0x10"},
      {"1e 1", by_default, Problem::not_a_number, 1, "1e"},
      {"1e+ 1", by_default, Problem::not_a_number, 1, "1e+"},
      {"40.5.1 1", by_default, Problem::not_a_number, 1, "40.5.1"},
      {"4O.5 1", by_default, Problem::not_a_number, 1, "4O.5"},
      {"40.5d30' 1", by_default, Problem::not_a_number, 1, "40.5d30'"},
      {"40:30.5:15 1", by_default, Problem::not_a_number, 1, "40:30.5:15"},
      {"40.5 -5.25e", by_default, Problem::not_a_number, 2, "-5.25e"},
      {"40.5 5.25w", by_default, Problem::not_a_number, 2, "5.25w"},
      {"N40.5N 1", by_default, Problem::not_a_number, 1, "N40.5N"},
      {"- 1", by_default, Problem::not_a_number, 1, "-"},
      {"\u00a040.5 1", by_default, Problem::not_a_number, 1, "\u00a040.5"},
      {"40.5\r -5.25", by_default, Problem::not_a_number, 1, "40.5\r"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.line);
    Record record;
    std::optional<ReadFailure> failure = read_record(c.line, c.columns, record);
    // Fatal, because the checks below dereference the failure; the message shows what the line was
    // misread as.
    ASSERT_TRUE(failure) << "read as " << record.lat << " " << record.lon;
    // Non-fatal checks, so that one run shows the problem, the field and the text of a wrong
    // refusal together.
    EXPECT_EQ(failure->problem, c.problem) << describe(*failure);
    EXPECT_EQ(failure->field, c.field);
    EXPECT_EQ(failure->text, c.text);
  }
}

TEST(ReadRecord, DescribesTheFailure) {
  // The words are built while the line still exists, which lets a caller pass a temporary such as
  // long_field + " 5". "read" stands for an accepted line, so an unexpected success shows up as a
  // mismatch in the text.
  auto words = [](std::string_view line, const Columns& columns) {
    Record record;
    std::optional<ReadFailure> failure = read_record(line, columns, record);
    return failure ? describe(*failure) : std::string("read");
  };
  EXPECT_EQ(words("4d1 -5", by_default),
            "field 1 \"4d1\": a d or q exponent (write e), or minutes without their mark");
  EXPECT_EQ(words("41,2 1,5", by_default),
            "field 2 \"2 1\": blanks and commas both separate fields");
  // A failure with field 0 has no "field n" in front of the quoted text.
  EXPECT_EQ(words("41,2;1,5", by_default),
            "\"41,2;1,5\": commas and semicolons both separate fields");
  EXPECT_EQ(words("40.5", by_default), "no field 2: the line has 1 field");
  // Both fields 3 and 4 are missing here; the first one is reported.
  EXPECT_EQ(words("40 5", with_sigma), "no field 3: the line has 2 fields");
  // A long text is cut to 48 bytes, not inside a character: the 49th is the
  // second byte of a degree sign.
  std::string long_field = std::string(47, '1') + "\u00b0" + std::string(20, 'x');
  // A cut at 48 bytes would keep the first half of the degree sign, so the text ends one byte
  // sooner, after the 47 ones.
  EXPECT_EQ(words(long_field + " 5", by_default),
            std::string("field 1 \"") + std::string(47, '1') + "...\": not a number");
}

TEST(ReadHeader, TellsColumnNamesFromData) {
  // Joins the names read_header returns, which leave out the columns taken as coordinates or
  // heights. An empty result therefore means a header with no further columns, as for "lat;lon",
  // and differs from "not a header".
  auto names = [](std::string_view line, const Columns& columns) {
    std::optional<std::vector<Field>> header = read_header(line, columns);
    if (!header) return std::string("not a header");
    std::string joined;
    for (const Field& name : *header) joined += std::string("[") + field_content(name) + "]";
    return joined;
  };
  EXPECT_EQ(names("lat lon h name", by_default), "[h][name]");
  EXPECT_EQ(names("id,lat,lon,\"place, town\"\r", from_2_3), "[id][place, town]");
  EXPECT_EQ(names("lat;lon", by_default), "");
  // Hemisphere letters without digits are names, not numbers.
  EXPECT_EQ(names("N E", by_default), "");
  EXPECT_EQ(names("40.5 -5.25", by_default), "not a header");
  EXPECT_EQ(names("lat 5", by_default), "not a header");
  // One number is enough to make the line data, even a quoted one beyond the columns asked for.
  EXPECT_EQ(names("lat lon \"40\"", by_default), "not a header");
  // A header must reach every chosen column: with_h needs a third name.
  EXPECT_EQ(names("lat lon", with_h), "not a header");
  EXPECT_EQ(names("# lat lon", by_default), "not a header");
  EXPECT_EQ(names("", by_default), "not a header");
  EXPECT_EQ(names("lat,lon name", by_default), "not a header");
}

// Two records hold the same reading: the same doubles bit for bit, the
// same texts at the same places of the line, the same other fields.
void expect_same_record(const Record& a, const Record& b, std::string_view line) {
  // Comparing the bits tells -0.0 from 0.0, which == does not. The optional parameter lets lat and
  // lon share the function with h and sigma_h, and an absent value stays different from 0.0.
  auto bits = [](std::optional<double> x) {
    return x ? std::optional<std::uint64_t>(std::bit_cast<std::uint64_t>(*x)) : std::nullopt;
  };
  EXPECT_EQ(a.kind, b.kind) << line;
  EXPECT_EQ(bits(a.lat), bits(b.lat)) << line;
  EXPECT_EQ(bits(a.lon), bits(b.lon)) << line;
  EXPECT_EQ(bits(a.h), bits(b.h)) << line;
  EXPECT_EQ(bits(a.sigma_h), bits(b.sigma_h)) << line;
  // Equal addresses, not just equal characters: in "5 5" the two fields read alike but lie at
  // different places. This holds only if both records were read from the same buffer, as the
  // caller does with c.line.
  EXPECT_EQ(a.lat_text.data(), b.lat_text.data()) << line;
  EXPECT_EQ(a.lat_text.size(), b.lat_text.size()) << line;
  EXPECT_EQ(a.lon_text.data(), b.lon_text.data()) << line;
  EXPECT_EQ(a.lon_text.size(), b.lon_text.size()) << line;
  // Keeps the loop from indexing past the shorter list. It returns from this helper only, so the
  // caller goes on to its next line.
  ASSERT_EQ(a.rest.size(), b.rest.size()) << line;
  for (std::size_t i = 0; i < a.rest.size(); ++i) {
    EXPECT_EQ(a.rest[i].text.data(), b.rest[i].text.data()) << line;
    EXPECT_EQ(a.rest[i].text.size(), b.rest[i].text.size()) << line;
    EXPECT_EQ(a.rest[i].quoted, b.rest[i].quoted) << line;
  }
}

// The one-pass reading takes the common lines and gives the full reading's
// record; every other line it leaves to the full reading.
TEST(ReadPlainRecord, GivesTheFullReadingOrLeavesTheLine) {
  // taken says whether the one-pass reading must accept the line, not whether the line is valid:
  // "40.5N 5.25W" is left although the full reading accepts it, and "1e999 1" is left because it
  // is to be refused.
  struct Case {
    std::string_view line;
    Columns columns;
    bool taken;
  };
  // The numbers sit at the edges of exact conversion. 9007199254740993 is 2^53 + 1, which no
  // double holds, and must round to 9007199254740992 in both readings. 1e-320 is still a subnormal
  // and is taken, while 1e-400 is out of range and is left. A sigma of -0 is taken, one of -0.01
  // is not.
  const std::vector<Case> cases = {
      {"40.54221798 -3.69427162", by_default, true},
      {"  40.5\t-5.25  x y\r", by_default, true},
      {"-0 +0.", by_default, true},
      {".5 5.", by_default, true},
      {"4.05E1 -525e-2", by_default, true},
      {"1e-320 -1e308", by_default, true},                   // subnormal, and near the top
      {"9007199254740993 0.1", by_default, true},            // beyond 2^53: from_chars
      {"0.12345678901234567890123 1", by_default, true},     // more than 19 digits
      {"1.00000000000000000000000001 1", by_default, true},  // a fraction beyond 10^22
      {"00000000000000000001.5 2", by_default, true},
      {"40.5 -5.25 12.5 0.03 name", with_sigma, true},
      {"x 40.5 -5.25", from_2_3, true},
      {"40.5 -5.25 x\"y", by_default, true},  // a quote inside a field is one of its bytes
      {"40.5 -5.25 #note", by_default, true},
      {"40.5 -5.25 -0.0 -0", with_sigma, true},
      // Left to the full reading: refusals, other forms, other separators.
      {"40.5 -5.25 1 -0.01", with_sigma, false},
      {"1e999 1", by_default, false},
      {"1e-400 1", by_default, false},
      {"40.5,-5.25", by_default, false},
      {"40.5;-5.25", by_default, false},
      {"\"40.5\" -5.25", by_default, false},
      {"40.5N 5.25W", by_default, false},
      {"5E 40", by_default, false},
      {"E5 40", by_default, false},
      {"40d30 -5", by_default, false},
      {"40:30 -5", by_default, false},
      {"4d1 -5", by_default, false},
      {"T 5", by_default, false},
      {"2*40.5", by_default, false},
      {"40.5 -5.25/", by_default, false},
      {"+-5 1", by_default, false},
      {". 1", by_default, false},
      {"1.2.3 1", by_default, false},
      {"40.5", by_default, false},
      {"40.5 -5.25", with_h, false},
      {"", by_default, false},
      {" \t", by_default, false},
      {"# 40.5 -5.25", by_default, false},
      {"40.5\r -5.25", by_default, false},
  };
  for (const Case& c : cases) {
    Record plain, full;
    const bool taken = read_plain_record(c.line, c.columns, plain);
    EXPECT_EQ(taken, c.taken) << c.line;
    const std::optional<ReadFailure> failure = read_any_record(c.line, c.columns, full);
    // For a line that is left, the test ends with the check of taken; plain is not examined, so
    // its contents are not to be relied on.
    if (!taken) continue;
    // A line the full reading refuses must never be taken, or the short way would accept what the
    // other rejects.
    ASSERT_FALSE(failure) << c.line << ": " << describe(*failure);
    expect_same_record(plain, full, c.line);
  }
}

TEST(ParseColumns, TakesTwoToFourDistinctFieldNumbers) {
  // Writes the columns as "lat lon h sigma_h", with 0 for those not given. The check of chosen is
  // non-fatal because a fatal one needs a function returning void.
  auto columns = [](std::string_view text) {
    std::optional<Columns> read = parse_columns(text);
    if (!read) return std::string("refused");
    EXPECT_TRUE(read->chosen);
    return std::to_string(read->lat) + " " + std::to_string(read->lon) + " " +
           std::to_string(read->h) + " " + std::to_string(read->sigma_h);
  };
  EXPECT_EQ(columns("2,1"), "2 1 0 0");
  EXPECT_EQ(columns("1,2,3"), "1 2 3 0");
  // Numbers need be neither ascending nor adjacent: latitude in field 4, longitude in 3, height in
  // 12 and its sigma in 1.
  EXPECT_EQ(columns("4,3,12,1"), "4 3 12 1");
  // 0 is refused as a field number, since in Columns it means absent. Blanks and signs are refused
  // too, and 99999999999 exceeds 2147483647, the largest 32-bit int.
  for (std::string_view bad : {"", "1", "1,1", "0,1", "1,2,3,4,5", "1,,2", "a,b", "1,2,", " 1,2",
                               "+1,2", "-1,2", "1, 2", "1,2,2", "99999999999,1"})
    EXPECT_EQ(columns(bad), "refused") << bad;
  // The swapped order counts as chosen, so letters are checked against it and do not reorder the
  // fields: "40.5N 5.25W" is refused with these columns.
  Columns w = swapped_columns();
  EXPECT_EQ(std::vector<int>({w.lat, w.lon, w.h, w.sigma_h}), std::vector<int>({2, 1, 0, 0}));
  EXPECT_TRUE(w.chosen);
}

}  // namespace
}  // namespace zolvek::calculator
