// The plain-record fast path against the general conversion (from_chars of
// the same text) and against the rules of what is plain; the reader's own
// tables and the reader fuzzer compare the reader that uses it with a model.
#include "records/read/plain_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvek::records {
namespace {

template <typename T>
T general(const std::string& text) {
  T value{};
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto result = std::from_chars(first, text.data() + text.size(), value);
  EXPECT_EQ(result.ec, std::errc{}) << text;
  return value;
}

// A plain number of random shape: sign, up to 25 digits around a point,
// an exponent up to +-340 now and then.
std::string random_number(std::uint64_t& state) {
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string text;
  if (next() % 3 == 0) text += next() % 2 != 0 ? '-' : '+';
  const int whole = static_cast<int>(next() % 20);
  const int fraction = static_cast<int>(next() % 20) - 3;
  for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + next() % 10);
  if (fraction >= 0) {
    text += '.';
    for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + next() % 10);
  }
  if (whole == 0 && fraction <= 0) text += '7';
  switch (next() % 4) {
    case 0:
      text += 'e' + std::to_string(static_cast<int>(next() % 60) - 30);
      break;
    case 1:
      text += "E+" + std::to_string(next() % 330);
      break;
    default:
      break;
  }
  return text;
}

TEST(PlainNumber, MatchesTheGeneralConversion) {
  std::uint64_t state = 0x1234567887654321u;
  int taken = 0;
  for (int i = 0; i < 400000; ++i) {
    const std::string text = random_number(state);
    const std::string record = text + "\n";
    const char* end = record.data() + record.size();
    double d = -1;
    float f = -1;
    const char* stop = plain_number(record.data(), end, d);
    const char* stop_f = plain_number(record.data(), end, f);
    // Out of range for from_chars is not plain; everything else is taken.
    double wide{};
    const bool in_range =
        std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), wide).ec ==
        std::errc{};
    ASSERT_EQ(stop != nullptr, in_range) << text;
    if (stop == nullptr) continue;
    ++taken;
    ASSERT_EQ(stop, end - 1) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(general<double>(text)))
        << text;
    float narrow{};
    if (std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), narrow).ec ==
        std::errc{}) {
      ASSERT_NE(stop_f, nullptr) << text;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(narrow)) << text;
    } else {
      ASSERT_EQ(stop_f, nullptr) << text;
    }
  }
  EXPECT_GT(taken, 300000);
}

// Doubles halfway between two singles, written exactly, and their
// neighbours: the single must come from the text, not from the double.
TEST(PlainNumber, SinglesAtTiesComeFromTheText) {
  for (const char* text : {"1.00000005960464477539062500000001", "1.000000059604644775390625",
                           "1.0000000596046447753906249999999", "16777217", "16777217.000000001",
                           "3.4028235e38", "3.4028236e38", "1.1754943e-38", "1e-45"}) {
    const std::string record = std::string(text) + " ";
    float f = -1;
    float want{};
    const bool convertible =
        std::from_chars(record.data(), record.data() + record.size() - 1, want).ec == std::errc{};
    const char* stop = plain_number(record.data(), record.data() + record.size(), f);
    ASSERT_EQ(stop != nullptr, convertible) << text;
    if (convertible) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(want)) << text;
    }
  }
}

TEST(PlainRecord, TakesPlainRecordsAndLeavesTheRest) {
  const struct {
    const char* record;
    bool plain;
    double lat, lon;
    std::size_t length;  // of the record taken, LF included
  } cases[] = {
      {"40.5 -5.25\n", true, 40.5, -5.25, 11},
      {"40.5 -5.25\r\nx", true, 40.5, -5.25, 12},
      {"  \t40.5\t\t-5.25  rest, of / it\nx", true, 40.5, -5.25, 30},
      {"40.5,-5.25\n", true, 40.5, -5.25, 11},
      {"40.5 , -5.25\n", true, 40.5, -5.25, 13},
      {"+40.5 -5.25/\n", true, 40.5, -5.25, 13},
      {"4.05e1 -525E-2,\n", true, 40.5, -5.25, 16},
      {".5 5.\n", true, 0.5, 5.0, 6},
      {"-0 0\n", true, -0.0, 0.0, 5},
      {"40.5 -5.25", false, 0, 0, 0},        // no LF in the bytes
      {"40.5\n-5.25\n", false, 0, 0, 0},     // continued on the next record
      {"40.5,,-5.25\n", false, 0, 0, 0},     // a null value
      {",40.5 -5.25\n", false, 0, 0, 0},     // a null value first
      {"40.5/ -5.25\n", false, 0, 0, 0},     // a slash before the last item
      {"2*40.5\n", false, 0, 0, 0},          // a repeat count
      {"40.5d0 -5.25\n", false, 0, 0, 0},    // a D exponent
      {"40.5 -5.25e\n", false, 0, 0, 0},     // an exponent without digits
      {"40.5 1-5\n", false, 0, 0, 0},        // an exponent of a sign alone
      {"40.5 -5.25\r\r\n", false, 0, 0, 0},  // a CR inside the value
      {"40.5 -5.25x\n", false, 0, 0, 0},     // not a number
      {"40.5 T\n", false, 0, 0, 0},          // a logical value
      {"40.5 '1'\n", false, 0, 0, 0},        // a quoted text
      {"1e400 1\n", false, 0, 0, 0},         // out of range
      {"\x1A\n", false, 0, 0, 0},            // the end-of-file record
      {"\n40.5 -5.25\n", false, 0, 0, 0},    // a blank record first
      {"40.5 - 5.25\n", false, 0, 0, 0},     // a sign alone
      {"40.5 .\n", false, 0, 0, 0},          // a point alone
  };
  for (const auto& c : cases) {
    const std::string bytes = c.record;
    std::vector<double> items{7.0, 8.0};
    const char* next =
        read_plain_record(bytes.data(), bytes.data() + bytes.size(), std::span<double>(items));
    ASSERT_EQ(next != nullptr, c.plain) << c.record;
    if (!c.plain) {
      EXPECT_EQ(items, (std::vector<double>{7.0, 8.0})) << c.record;
      continue;
    }
    EXPECT_EQ(static_cast<std::size_t>(next - bytes.data()), c.length) << c.record;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(items[0]), std::bit_cast<std::uint64_t>(c.lat));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(items[1]), std::bit_cast<std::uint64_t>(c.lon));
  }
}

}  // namespace
}  // namespace zolvek::records
