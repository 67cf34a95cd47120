/*
 * Checks the text of numbers and the layout of records in free-form output, byte for byte. The
 * rendering functions are compared directly with expected fields, and a sweep over random bit
 * patterns checks width and leading blank. FreeFormWriter is driven through a real file: the unit
 * is opened, a statement is begun, items are put, the statement is ended and the unit closed, and
 * only then are the bytes read back. Expected texts are written with '_' for blanks and must pass
 * through blanks_shown before they are compared.
 */
#include "records/write/writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "records/io/units.h"
#include "support/files.h"
#include "support/folder.h"
#include "support/random.h"

namespace zolvek::records {
namespace {

// In the expected texts, '_' stands for one blank.
std::string blanks_shown(std::string text) {
  // The replacement spares no underscore, so an expected text cannot contain a real one.
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

// A single fills 15 characters. Values from 0.1 to below 1E7 get seven digits and four blanks
// where the exponent would stand; other finite values get eight digits and an exponent. Zero takes
// the exponent form and loses its sign, as NaN does. The literal 9999999.5f is already 1.0E7,
// since singles above 2^23 = 8388608 are whole numbers and this tie goes to the even neighbour.
TEST(RenderReal, SingleFields) {
  const struct {
    float value;
    const char* field;
  } cases[] = {
      {40.0f, "___40.00000____"},
      {-3.5f, "__-3.500000____"},
      {0.025f, "__2.5000000E-02"},
      {99.9999f, "___99.99990____"},
      {1.0E-5f, "__9.9999997E-06"},
      {123456789.0f, "__1.2345679E+08"},
      {0.0f, "__0.0000000E+00"},
      {-0.0f, "__0.0000000E+00"},
      {0.1f, "__0.1000000____"},
      {1.0f, "___1.000000____"},
      {9999999.0f, "___9999999.____"},
      {9999999.5f, "__1.0000000E+07"},
      {43.975f, "___43.97500____"},
      {-10.0f, "__-10.00000____"},
      {std::numeric_limits<float>::infinity(), "_Infinity______"},
      {-std::numeric_limits<float>::infinity(), "_-Infinity_____"},
      {std::numeric_limits<float>::quiet_NaN(), "_NaN___________"},
      {-std::numeric_limits<float>::quiet_NaN(), "_NaN___________"},
      // Ties go to the even digit on the exact stored value.
      {1048576.5f, "___1048576.____"},
      {1048577.5f, "___1048578.____"},
      {std::ldexp(1.0f, -12), "__2.4414062E-04"},
      // The widest texts and the ends of the range.
      {-0.1f, "_-0.1000000____"},
      {-9.9999997E-06f, "_-9.9999997E-06"},
      {-FLT_MAX, "_-3.4028235E+38"},
      {std::numeric_limits<float>::denorm_min(), "__1.4012985E-45"},
      // The single just below 0.1 stays below it at seven digits.
      {0.099999994f, "__9.9999994E-02"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render_real(c.value), blanks_shown(c.field)) << "value " << c.value;
}

// A double fills 24 characters: fifteen digits and five blanks, or sixteen digits and a
// three-digit exponent. The form follows the rounded value: 0.09999999999999999 becomes
// 0.100000000000000 at fifteen digits and is written without an exponent. Widening 0.025f keeps
// the error of the single, hence the digits 37252903.
TEST(RenderReal, DoubleFields) {
  const struct {
    double value;
    const char* field;
  } cases[] = {
      {40.0, "___40.0000000000000_____"},
      {-10.0, "__-10.0000000000000_____"},
      {0.025, "__2.500000000000000E-002"},
      {static_cast<double>(0.025f), "__2.500000037252903E-002"},
      {0.0, "__0.000000000000000E+000"},
      {-0.0, "__0.000000000000000E+000"},
      {999999999999999.0, "___999999999999999._____"},
      {1.0E15, "__1.000000000000000E+015"},
      {0.09999999999999999, "__0.100000000000000_____"},
      {-1.0E-5, "_-1.000000000000000E-005"},
      {1.0E99, "__1.000000000000000E+099"},
      {std::numeric_limits<double>::infinity(), "_Infinity_______________"},
      {-std::numeric_limits<double>::infinity(), "_-Infinity______________"},
      {std::numeric_limits<double>::quiet_NaN(), "_NaN____________________"},
      {-DBL_MAX, "_-1.797693134862316E+308"},
      {std::numeric_limits<double>::denorm_min(), "__4.940656458412465E-324"},
      {-0.1, "_-0.100000000000000_____"},
      {0.5, "__0.500000000000000_____"},
      // 2^-10 ends in ...5625: the tie at sixteen digits goes to the even digit.
      {std::ldexp(1.0, -10), "__9.765625000000000E-004"},
      {9999999999999999.0, "__1.000000000000000E+016"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render_real(c.value), blanks_shown(c.field)) << "value " << c.value;
}

// Integers stand at the right of 12 characters, so even the 11 characters of the smallest one
// leave a leading blank.
TEST(RenderInteger, Fields) {
  EXPECT_EQ(render_integer(12), blanks_shown("__________12"));
  EXPECT_EQ(render_integer(0), blanks_shown("___________0"));
  EXPECT_EQ(render_integer(560), blanks_shown("_________560"));
  EXPECT_EQ(render_integer(-7), blanks_shown("__________-7"));
  // Written as a difference because 2147483648 does not fit in an int, and its negation would have
  // a wider type.
  EXPECT_EQ(render_integer(-2147483647 - 1), blanks_shown("_-2147483648"));
  EXPECT_EQ(render_integer(2147483647), blanks_shown("__2147483647"));
}

// Every field has its width and begins with a blank, whatever the value.
TEST(RenderReal, WidthAndLeadingBlankForAnyBits) {
  // A fixed seed, so a failing pattern comes back on the next run.
  test_support::Xorshift random(0x9E3779B97F4A7C15u);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random.next();
    // Raw bits rather than drawn values reach NaN, infinities and subnormals too. The single takes
    // the low 32 bits of the same draw.
    std::string single = render_real(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    std::string dbl = render_real(std::bit_cast<double>(bits));
    // ASSERT ends the test at the first bad field instead of reporting up to 200000 of them.
    ASSERT_EQ(single.size(), 15u) << single;
    ASSERT_EQ(dbl.size(), 24u) << dbl;
    ASSERT_EQ(single[0], ' ') << single;
    ASSERT_EQ(dbl[0], ' ') << dbl;
  }
}

// Runs the statements on a file unit and gives back the file's bytes.
std::string written(const std::function<void(FreeFormWriter&)>& statements) {
  constexpr int UNIT = 2;
  const test_support::Folder dir("zolvek-writer");
  const std::filesystem::path path = dir.path() / "written.txt";
  open_output(UNIT, path.string());
  FreeFormWriter writer;
  writer.begin(UNIT);
  statements(writer);
  // Ends the last record; a statement without items still yields a record of one blank.
  writer.end();
  // Closing comes before reading, since records may still wait in the unit's buffer. The folder
  // lives until the function returns, after the bytes have been read.
  close(UNIT);
  return test_support::read_file(path);
}

// The body of a record that holds a blank and the text.
std::string blank_and(std::string_view text) {
  // The blank is written as '_', because records() turns it into a real one later.
  std::string body = "_";
  body.append(text);
  return body;
}

std::string records(const std::vector<std::string>& bodies) {
  std::string bytes;
  for (const auto& body : bodies) bytes += blanks_shown(body) + "\r\n";
  return bytes;
}

// A record holds at most 80 characters. A text at the start of a record gets a leading blank, a
// text behind a number gets one separating blank, and a text behind a text gets none. A number
// that no longer fits starts a new record.
TEST(FreeFormWriter, Records) {
  const std::string x100(100, 'x');
  const std::string x80(80, 'x');
  const std::string letters26 = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    const char* statement;
    std::function<void(FreeFormWriter&)> items;
    std::vector<std::string> records;
  } cases[] = {
      {"three singles",
       [](FreeFormWriter& w) {
         w.put(40.0f);
         w.put(-10.0f);
         w.put(43.975f);
       },
       {"___40.00000______-10.00000_______43.97500____"}},
      {"text and integer",
       [](FreeFormWriter& w) {
         w.put("Data points in file =");
         // The explicit type selects the overload for 32-bit integers.
         w.put(std::int32_t{12});
       },
       {"_Data points in file =__________12"}},
      {"text and single",
       [](FreeFormWriter& w) {
         w.put("Mean =");
         w.put(0.025f);
       },
       {"_Mean =__2.5000000E-02"}},
      {"text and two singles",
       [](FreeFormWriter& w) {
         w.put("Data window (lat. N):");
         w.put(40.0f);
         w.put(43.975f);
       },
       {"_Data window (lat. N):___40.00000_______43.97500____"}},
      {"order report",
       [](FreeFormWriter& w) {
         w.put("Order in the X-direction=");
         w.put(std::int32_t{3});
       },
       {"_Order in the X-direction=___________3"}},
      {"one blank text", [](FreeFormWriter& w) { w.put(" "); }, {"__"}},
      {"empty text", [](FreeFormWriter& w) { w.put(""); }, {"_"}},
      {"no items", [](FreeFormWriter&) {}, {"_"}},
      {"six singles",
       [](FreeFormWriter& w) {
         // Five singles take 5 * 15 = 75 characters; a sixth would need 90, so it opens a second
         // record.
         for (int i = 1; i <= 6; ++i) w.put(static_cast<float>(i));
       },
       {"___1.000000_______2.000000_______3.000000_______4.000000_______5.000000____",
        "___6.000000____"}},
      {"four doubles",
       [](FreeFormWriter& w) {
         // Three doubles take 72 characters and a fourth would need 96.
         for (int i = 1; i <= 4; ++i) w.put(static_cast<double>(i));
       },
       {"___1.00000000000000________2.00000000000000________3.00000000000000_____",
        "___4.00000000000000_____"}},
      {"integer then text",
       [](FreeFormWriter& w) {
         w.put(std::int32_t{12});
         w.put("abc");
       },
       {"__________12_abc"}},
      {"text then text",
       [](FreeFormWriter& w) {
         w.put("ab");
         w.put("cd");
       },
       {"_abcd"}},
      {"100-letter text",
       [&](FreeFormWriter& w) { w.put(x100); },
       {blank_and(x100.substr(0, 79)), blank_and(x100.substr(79))}},
      {"80-letter text",
       [&](FreeFormWriter& w) { w.put(x80); },
       {blank_and(x80.substr(0, 79)), "_x"}},
      {"four singles then 26 letters",
       [&](FreeFormWriter& w) {
         // Four singles take 60 characters and the separator makes 61, which leaves room for 19
         // letters. The 26 letters move whole, and the separator stays behind at the end of the
         // first record.
         for (int i = 0; i < 4; ++i) w.put(40.0f);
         w.put(letters26);
       },
       {"___40.00000_______40.00000_______40.00000_______40.00000_____", blank_and(letters26)}},
      {"one double", [](FreeFormWriter& w) { w.put(40.0); }, {"___40.0000000000000_____"}},
      // A text exactly as long as the room behind a number moves whole, since
      // the separator takes one position of that room.
      {"four singles then 20 letters",
       [&](FreeFormWriter& w) {
         for (int i = 0; i < 4; ++i) w.put(40.0f);
         w.put(letters26.substr(0, 20));
       },
       {"___40.00000_______40.00000_______40.00000_______40.00000_____",
        blank_and(letters26.substr(0, 20))}},
      {"four singles then 19 letters",
       [&](FreeFormWriter& w) {
         // 60 + 1 + 19 = 80: the longest text that still fits behind four singles.
         for (int i = 0; i < 4; ++i) w.put(40.0f);
         w.put(letters26.substr(0, 19));
       },
       {"___40.00000_______40.00000_______40.00000_______40.00000_____" + letters26.substr(0, 19)}},
      // A text behind a full record: no separator fits, the text starts anew.
      {"full record then text",
       [&](FreeFormWriter& w) {
         // 1 + 67 + 12 = 80 fills the record exactly, so the first record ends without a
         // separator.
         w.put(x80.substr(0, 67));
         w.put(std::int32_t{12});
         w.put("ab");
       },
       {blank_and(x80.substr(0, 67)) + "__________12", "_ab"}},
      // A long text behind earlier items moves to a new record and is split there.
      {"integer then 100 letters",
       [&](FreeFormWriter& w) {
         w.put(std::int32_t{1});
         w.put(x100);
       },
       {"___________1_", blank_and(x100.substr(0, 79)), blank_and(x100.substr(79))}},
      // Texts side by side that together pass the limit: the second moves whole.
      {"texts over the limit",
       [&](FreeFormWriter& w) {
         // 1 + 70 + 10 = 81 is one too many. No separator stands between texts, so none is left at
         // the end of the first record.
         w.put(x80.substr(0, 70));
         w.put(letters26.substr(0, 10));
       },
       {blank_and(x80.substr(0, 70)), blank_and(letters26.substr(0, 10))}},
      {"number after text",
       [](FreeFormWriter& w) {
         w.put("n");
         w.put(std::int32_t{5});
         w.put("m");
       },
       {"_n___________5_m"}},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.items), records(c.records)) << c.statement;
}

// Each record is on the unit once it is ended, before the statement ends.
TEST(FreeFormWriter, RecordsReachTheUnitAsTheyEnd) {
  constexpr int UNIT = 2;
  const test_support::Folder dir("zolvek-writer");
  const std::filesystem::path path = dir.path() / "early.txt";
  open_output(UNIT, path.string());
  FreeFormWriter writer;
  writer.begin(UNIT);
  // The sixth single does not fit and thereby ends the first record of 75 characters.
  for (int i = 0; i < 6; ++i) writer.put(1.0f);
  // The unit buffers its records, so the file's size tells nothing until they are flushed.
  output(UNIT).flush();
  EXPECT_EQ(std::filesystem::file_size(path), 77u);  // the first record and its CR LF
  writer.end();
  close(UNIT);
  // Ending the statement adds the second record: 15 characters and CR LF.
  EXPECT_EQ(std::filesystem::file_size(path), 77u + 17u);
}

}  // namespace
}  // namespace zolvek::records
