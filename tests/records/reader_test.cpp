#include "records/read/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "input_support.h"
#include "support/expected.h"
#include "support/random.h"

namespace zolvek::records {
namespace {

using testing::InputTest;
using testing::RunEnded;
using testing::write_file;

enum class Kind { Double, Single };
constexpr Kind D = Kind::Double;
constexpr Kind S = Kind::Single;

// Outcome of a read: done, the end condition, or a failure number.
constexpr int DONE = 0;
constexpr int AT_END = -1;

const std::vector<double> ONE{7};
const std::vector<double> THREE{7, 8, 9};

struct Case {
  std::string input;
  Kind kind;
  std::vector<double> before;
  std::vector<double> after;  // not looked at for a failure
  int outcome = DONE;
};

// The bytes made readable in a test's name: LF, CR, tab, 0x1A escaped.
std::string shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\n')
      text += "\\n";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\t')
      text += "\\t";
    else if (c == '\x1A')
      text += "\\x1A";
    else
      text += c;
  }
  return text.size() > 80 ? text.substr(0, 80) + "..." : text;
}

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

class ReadRules : public InputTest {
 protected:
  // One read with the end condition asked for; the items after it, and the outcome.
  std::pair<std::vector<double>, int> read_once(const Case& c) {
    const std::string path = dir_.file("in.dat");
    write_file(path, c.input);
    open_input(1, path);
    std::vector<double> result;
    int outcome = DONE;
    try {
      if (c.kind == Kind::Double) {
        std::vector<double> items = c.before;
        if (read(1, items, AtEnd::Report) == ReadResult::EndOfFile) outcome = AT_END;
        result = items;
      } else {
        std::vector<float> items(c.before.begin(), c.before.end());
        if (read(1, items, AtEnd::Report) == ReadResult::EndOfFile) outcome = AT_END;
        result.assign(items.begin(), items.end());
      }
      close(1);
    } catch (const RunEnded& ended) {
      outcome = ended.message();
      const std::string tail = ", unit 1, file " + path;
      EXPECT_TRUE(ended.ending.line.ends_with(tail)) << ended.ending.line;
    }
    return {result, outcome};
  }

  // Every case runs as written and, unless it ends a line already, once more
  // with an LF behind it: a value at the very end of the file takes the
  // careful path, one followed by a separator the fast path.
  void check(const std::vector<Case>& cases) {
    std::vector<Case> all;
    for (const Case& c : cases) {
      all.push_back(c);
      if (!c.input.empty() && c.input.back() != '\n' && c.input.back() != '\r') {
        all.push_back(c);
        all.back().input += '\n';
      }
    }
    for (const Case& c : all) {
      SCOPED_TRACE(std::string(c.kind == D ? "double" : "single") + " \"" + shown(c.input) + "\"");
      auto [items, outcome] = read_once(c);
      ASSERT_EQ(outcome, c.outcome);
      if (outcome > 0) continue;
      ASSERT_EQ(items.size(), c.after.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (c.kind == S) {
          ASSERT_EQ(static_cast<float>(c.after[i]), c.after[i]) << "bad table row";
        }
        // Bit for bit, so that -0 and +0 differ.
        EXPECT_EQ(bits(items[i]), bits(c.after[i])) << "item " << i << ": " << items[i];
      }
    }
  }
};

TEST_F(ReadRules, RecordsAndEndOfFile) {
  check({
      {"1 2 3\n", D, THREE, {1, 2, 3}},
      {"1 2 3", D, THREE, {1, 2, 3}},
      {"1\r\n2\r\n3\r\n", D, THREE, {1, 2, 3}},
      {"1\n\n   \n\t\r\n2 3\n", D, THREE, {1, 2, 3}},
      {"1 2 3 4 abc 'x\n", D, THREE, {1, 2, 3}},
      {"1 2\n", D, THREE, {1, 2, 9}, AT_END},
      {"1 2", D, THREE, {1, 2, 9}, AT_END},
      {"", D, THREE, {7, 8, 9}, AT_END},
      {"\n\n  \n", D, THREE, {7, 8, 9}, AT_END},
      {"\x1A\n1 2 3\n", D, THREE, {7, 8, 9}, AT_END},
      {"1\n\x1A\n2 3\n", D, THREE, {1, 8, 9}, AT_END},
      {"1\n\x1A\r\n2 3\n", D, THREE, {1, 8, 9}, AT_END},
      {"1\n\x1A", D, THREE, {1, 8, 9}, AT_END},
      {"1\n\x1A\x1A\n2 3\n", D, THREE, {}, 59},
      {"1\n\x1Ax\n2 3\n", D, THREE, {}, 59},
      {"1 2 3\x1A\n", D, THREE, {}, 59},
      // A CR that no LF follows is an ordinary byte.
      {"1 2\r3\n", D, THREE, {}, 59},
      {"1 2 3\r", D, THREE, {}, 59},
      {"1 2 \r 3\n", D, THREE, {}, 59},
  });
}

TEST_F(ReadRules, SeparatorsNullValuesAndSlash) {
  check({
      {"1,2,3", D, THREE, {1, 2, 3}},
      {"1 , 2\t,\t3", D, THREE, {1, 2, 3}},
      {"1\t2  \t 3", D, THREE, {1, 2, 3}},
      {"1,\n2,\n3,\n", D, THREE, {1, 2, 3}},
      {"1,,3", D, THREE, {1, 8, 3}},
      {"1, \t,3", D, THREE, {1, 8, 3}},
      {",2,3", D, THREE, {7, 2, 3}},
      {" , ,3", D, THREE, {7, 8, 3}},
      {"1,,,", D, THREE, {1, 8, 9}},
      {"1,\n,3", D, THREE, {1, 8, 3}},
      {"1 2,\n", D, THREE, {1, 2, 9}, AT_END},
      {"1/", D, THREE, {1, 8, 9}},
      {"1 / 2 3\n4\n", D, THREE, {1, 8, 9}},
      {"/ 1 2 3", D, THREE, {7, 8, 9}},
      {"1,/", D, THREE, {1, 8, 9}},
      {"1\n/\n2 3\n", D, THREE, {1, 8, 9}},
      {"1 2 3/", D, THREE, {1, 2, 3}},
  });
}

TEST_F(ReadRules, Repeats) {
  check({
      {"3*1.5", D, THREE, {1.5, 1.5, 1.5}},
      {"2*5 6", D, THREE, {5, 5, 6}},
      {"2*5", D, THREE, {5, 5, 9}, AT_END},
      {"1 2*", D, THREE, {1, 8, 9}},
      {"2* 5", D, THREE, {7, 8, 5}},
      {"2*,5", D, THREE, {7, 8, 5}},
      {"2*/", D, THREE, {7, 8, 9}},
      {"1 9*4", D, THREE, {1, 4, 4}},
      {"99999999999999999999999999*2 3", D, THREE, {2, 2, 2}},
      {"007*T", D, THREE, {-1, -1, -1}},
      {"2*1D1\n", D, THREE, {10, 10, 9}, AT_END},
      {"0*5", D, THREE, {}, 59},
      {"00*", D, THREE, {}, 59},
      {"*5", D, THREE, {}, 59},
      {"+2*5", D, THREE, {}, 59},
      {"2.*5", D, THREE, {}, 59},
      {"2*3*4", D, THREE, {}, 59},
      {"2**4", D, THREE, {}, 59},
      {"2*'a'", D, THREE, {}, 64},
  });
}

TEST_F(ReadRules, NumberSyntax) {
  check({
      {"12", D, ONE, {12}},        {"+1.5", D, ONE, {1.5}},      {"-.5", D, ONE, {-0.5}},
      {"5.", D, ONE, {5}},         {"-0", D, ONE, {-0.0}},       {"-0.000E5", S, ONE, {-0.0}},
      {"0e99999999", D, ONE, {0}}, {"1E5", D, ONE, {1e5}},       {"1e+5", D, ONE, {1e5}},
      {"1D5", D, ONE, {1e5}},      {"1d-5", D, ONE, {1e-5}},     {"1Q2", D, ONE, {100}},
      {"1q+2", D, ONE, {100}},     {"1-5", D, ONE, {1e-5}},      {"2.5+2", D, ONE, {250}},
      {"1.-5", D, ONE, {1e-5}},    {".5+1", S, ONE, {5}},        {"1E", D, ONE, {1}},
      {"1.5d", D, ONE, {1.5}},     {"1E+", D, ONE, {1}},         {"1e-", S, ONE, {1}},
      {"1E005", D, ONE, {1e5}},    {"1+", D, ONE, {}, 59},       {"1.2.3", D, ONE, {}, 59},
      {"1E5E3", D, ONE, {}, 59},   {"1E5-3", D, ONE, {}, 59},    {"1E5.0", D, ONE, {}, 59},
      {"1e+-5", D, ONE, {}, 59},   {"--1", D, ONE, {}, 59},      {"1-", S, ONE, {}, 59},
      {"+", D, ONE, {}, 59},       {"-", D, ONE, {}, 59},        {".", D, ONE, {}, 59},
      {"-.E5", D, ONE, {}, 59},    {"E5", D, ONE, {}, 59},       {"1x", D, ONE, {}, 59},
      {"abc", D, ONE, {}, 59},     {"inf", D, ONE, {}, 59},      {"-inf", D, ONE, {}, 59},
      {"nan", S, ONE, {}, 59},     {"Infinity", D, ONE, {}, 59}, {"0x10", D, ONE, {}, 59},
      {"1_000", D, ONE, {}, 59},   {"1\f", D, ONE, {}, 59},      {"12 abc", D, THREE, {}, 59},
  });
}

TEST_F(ReadRules, LogicalAndQuotedValues) {
  check({
      {"T F t f", S, {1, 2, 3, 4}, {-1, 0, -1, 0}},
      {".TRUE. .false.", D, {1, 2}, {-1, 0}},
      {"true Fred", D, {1, 2}, {-1, 0}},
      {".t,.F/", D, THREE, {-1, 0, 9}},
      {"+T", D, ONE, {}, 59},
      {".x", D, ONE, {}, 59},
      {"'abc'", D, ONE, {}, 64},
      {"\"a b\" 1", S, ONE, {}, 64},
      {"1 'a' 2", D, THREE, {}, 64},
  });
}

TEST_F(ReadRules, RoundingAndRange) {
  const std::string zeros(500, '0');
  check({
      {"0.1", D, ONE, {0.1}},
      {"0.1", S, ONE, {static_cast<double>(0.1f)}},
      {"0.1D0", S, ONE, {static_cast<double>(0.1f)}},
      // Just above the midpoint between 1 and the next single: rounding first
      // to double would land on the midpoint and then round down to 1.
      {"1.0000000596046447753906251", S, ONE, {1.00000011920928955078125}},
      {"1.0000000596046447753906251D0", S, ONE, {1.00000011920928955078125}},
      {"1.000000059604644775390625", S, ONE, {1.0}},
      {"43.975", D, ONE, {43.975}},
      {"3.4028235E38", S, ONE, {FLT_MAX}},
      {"3.40282357E38", S, ONE, {}, 64},
      {"1.0E39", S, ONE, {}, 64},
      {"-1.0D39", S, ONE, {}, 64},
      {"1.0E39", D, ONE, {1e39}},
      {"1.7976931348623157E308", D, ONE, {DBL_MAX}},
      {"1.8E308", D, ONE, {}, 64},
      {"1E99999999999999999999999", D, ONE, {}, 64},
      {"1E-46", S, ONE, {0}},
      {"-1E-46", S, ONE, {-0.0}},
      {"1E-45", S, ONE, {std::numeric_limits<float>::denorm_min()}},
      {"1E-40", S, ONE, {static_cast<double>(1e-40f)}},
      {"4.9E-324", D, ONE, {std::numeric_limits<double>::denorm_min()}},
      {"2E-324", D, ONE, {0}},
      // Either side of half the smallest subnormal: from_chars reports the
      // lower side as out of range, which is rounding to zero, not failure.
      {"7.1E-46", S, ONE, {std::numeric_limits<float>::denorm_min()}},
      {"7E-46", S, ONE, {0}},
      {"2.4703282292062328E-324", D, ONE, {std::numeric_limits<double>::denorm_min()}},
      {"-2.4703282292062327E-324", D, ONE, {-0.0}},
      {"-1D-99999999999999999999", D, ONE, {-0.0}},
      {"0." + zeros + "1E501", D, ONE, {1}},
      {"1" + zeros + "E-500", S, ONE, {1}},
      {"0." + zeros + "1E-400", D, ONE, {0}},
      {"1" + zeros + "E-100", D, ONE, {}, 64},
  });
}

// The reader against from_chars. Each text is read twice from one record: as
// it stands (the fast path) and with a D exponent (the careful path).
class AgreesWithFromChars : public InputTest {
 protected:
  std::uint64_t next() { return random_.next(); }
  std::string random_digits(std::size_t length) {
    std::string digits;
    for (std::size_t k = 0; k < length; ++k) digits += static_cast<char>('0' + next() % 10);
    return digits;
  }

  template <typename T, typename Bits>
  void check(const std::vector<std::string>& texts) {
    std::string file;
    for (const std::string& text : texts) {
      std::string careful = text;
      if (std::size_t e = careful.find('e'); e != std::string::npos) {
        careful[e] = 'D';
      } else {
        careful += "D0";
      }
      file += text + " " + careful + "\n";
    }
    write_file(dir_.file("in.dat"), file);
    open_input(1, dir_.file("in.dat"));
    for (const std::string& text : texts) {
      T expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      T got[2] = {};
      ASSERT_EQ(read(1, got, AtEnd::Fail), ReadResult::Done);
      EXPECT_EQ(std::bit_cast<Bits>(got[0]), std::bit_cast<Bits>(expected)) << text;
      EXPECT_EQ(std::bit_cast<Bits>(got[1]), std::bit_cast<Bits>(expected)) << text;
    }
    close(1);
  }
  void check_both(const std::vector<std::string>& texts) {
    check<float, std::uint32_t>(texts);
    check<double, std::uint64_t>(texts);
  }

  test_support::Xorshift random_{0x2545F4914F6CDD1Du};
};

TEST_F(AgreesWithFromChars, LongDigitStringsWithExponents) {
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string digits = random_digits(1 + next() % (i < 200 ? 20 : 800));
    // Magnitudes within the single range: at most 12 digits before the point.
    const std::size_t point = next() % std::min<std::size_t>(digits.size(), 12);
    digits.insert(digits.begin() + static_cast<std::ptrdiff_t>(point), '.');
    texts.push_back(digits + "e" + std::to_string(static_cast<int>(next() % 45) - 30));
  }
  check_both(texts);
}

TEST_F(AgreesWithFromChars, PlainDecimals) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    std::string digits = random_digits(1 + next() % 18);
    const std::size_t point = next() % (digits.size() + 1);
    digits.insert(digits.begin() + static_cast<std::ptrdiff_t>(point), '.');
    if (digits == ".") digits = "0.";
    texts.push_back((next() % 2 ? "-" : "") + digits);
  }
  check_both(texts);
}

// Decimals beside the points halfway between two singles, where a rounding
// first to double could land on the halfway point.
TEST_F(AgreesWithFromChars, NearHalfwayBetweenSingles) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    const float low =
        std::ldexp(static_cast<float>(next() % (1u << 24)), static_cast<int>(next() % 30) - 24);
    const double halfway = (static_cast<double>(low) + std::nextafter(low, 1e30f)) / 2;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(next() % 16), halfway);
    texts.push_back(text);
  }
  check_both(texts);
}

// The exact decimal of m / 2^e: m x 5^e, with the point e places from the right.
std::string exact_binary_fraction(unsigned m, int e) {
  std::vector<int> digits{static_cast<int>(m)};  // least significant first, may exceed 9 here
  auto multiply = [&](int factor) {
    int carry = 0;
    for (int& d : digits) {
      const int product = d * factor + carry;
      d = product % 10;
      carry = product / 10;
    }
    for (; carry > 0; carry /= 10) digits.push_back(carry % 10);
  };
  multiply(1);
  for (int i = 0; i < e; ++i) multiply(5);
  while (digits.size() <= static_cast<std::size_t>(e)) digits.push_back(0);
  std::string text;
  for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
    if (digits.rend() - d == e) text += '.';
    text += static_cast<char>('0' + *d);
  }
  return text;
}

// Numbers of more significant digits than the reader keeps, beside points
// halfway between two doubles or singles (the one beside 2 and 3 times the
// smallest double has 759 digits): a nonzero digit far behind decides the
// rounding as it does for the whole text.
TEST_F(AgreesWithFromChars, DigitsBeyondTheKeptOnesRoundAsTheyWould) {
  const std::vector<std::string> halfway_points = {
      exact_binary_fraction(5, 1075),             // between 2 and 3 times the smallest double
      exact_binary_fraction((1u << 24) + 1, 24),  // between 1 and the next single
      "1.00000000000000011102230246251565404236316680908203125",  // 1 + 2^-53
  };
  std::vector<std::string> texts;
  for (const std::string& halfway : halfway_points) {
    for (std::size_t zeros : {0, 40, 1000, 5000}) {
      texts.push_back(halfway + std::string(zeros, '0'));
      texts.push_back(halfway + std::string(zeros, '0') + "1");
      texts.push_back(halfway + std::string(zeros, '0') + "1" + random_digits(zeros));
    }
  }
  for (int i = 0; i < 100; ++i) texts.push_back("0." + random_digits(700 + next() % 2000));
  check_both(texts);
}

// The plain-record path (a read of 1 to 4 items from a record of plain
// numbers) against the value-by-value reading of the same records: once with a
// blank record in front (the values then go one by one, plain numbers still
// converted directly) and once with "1*" before every value (one copy of it:
// the careful path normalises the digits). The three must agree bit for bit,
// on the items and on where the next read starts.
class PlainRecordPath : public InputTest {
 protected:
  struct Record {
    std::string bytes;
    std::size_t items;
  };

  // Every value of the records with "1*" in front of it.
  static std::string repeated_once(std::string_view bytes) {
    std::string out;
    bool in_value = false;
    for (char c : bytes) {
      const bool separator = c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
      if (!separator && !in_value) out += "1*";
      in_value = !separator;
      out += c;
    }
    return out;
  }

  // The items of the first read (and its outcome), then the value of the next
  // read of one item, from a file of `prefix` followed by the record. The
  // prefix is read away first with a read of one item.
  template <typename T>
  std::vector<double> read_record(const std::string& prefix, const std::string& bytes,
                                  std::size_t count) {
    write_file(dir_.file("in.dat"), prefix + bytes);
    open_input(1, dir_.file("in.dat"));
    if (!prefix.empty()) {
      T skipped[1];
      EXPECT_EQ(read(1, skipped, AtEnd::Fail), ReadResult::Done);
    }
    std::vector<T> items(count, T{-99});
    std::vector<double> seen;
    try {
      seen.push_back(read(1, items, AtEnd::Report) == ReadResult::Done ? 1 : 0);
      seen.insert(seen.end(), items.begin(), items.end());
      T after[1] = {T{-99}};
      seen.push_back(read(1, after, AtEnd::Report) == ReadResult::Done ? after[0] : -1000);
      close(1);
    } catch (const RunEnded& ended) {
      seen.push_back(-ended.message());  // the failure ends the comparison
    }
    return seen;
  }

  template <typename T>
  void check(const std::vector<Record>& records, const std::string& prefix = {}) {
    for (const Record& r : records) {
      SCOPED_TRACE(std::string(sizeof(T) == 4 ? "single" : "double") + " \"" + shown(r.bytes) +
                   "\", " + std::to_string(r.items) + " items, prefix of " +
                   std::to_string(prefix.size()) + " bytes");
      const std::vector<double> plain = read_record<T>(prefix, r.bytes, r.items);
      const std::vector<double> one_by_one = read_record<T>(prefix, "\n" + r.bytes, r.items);
      const std::vector<double> careful = read_record<T>(prefix, repeated_once(r.bytes), r.items);
      ASSERT_EQ(plain.size(), careful.size());
      ASSERT_EQ(one_by_one.size(), careful.size());
      for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(bits(plain[i]), bits(careful[i])) << "entry " << i << ": " << plain[i];
        EXPECT_EQ(bits(one_by_one[i]), bits(careful[i])) << "entry " << i << ": " << one_by_one[i];
      }
    }
  }

  static std::vector<Record> table() {
    return {
        {"47.8669\r\n7\n", 1},
        {"  41.23456789 -3.12345678\n7\n", 2},
        {"41.23456789\t-3.12345678\r\n7\r\n", 2},
        {"-0 0 -0.0 .5\n7\n", 4},
        {"-.25 5. 1.5 -2\n7\n", 4},
        {"1 2 3 4 5 6\n7\n", 3},           // extra values, skipped
        {"1.5 2.5 junk, 'text'\n7\n", 2},  // an unread rest is never looked at
        {"1.5\n2.5 3.5\n7\n", 2},          // the record ends early: the read spans two
        {"1.5\n\n  \n2.5\r\n7\n", 2},      // blank records inside the read
        {"1.5\n", 2},                      // the file ends before the items are filled
        {"1.5 2.5", 2},                    // the last record has no LF
        {"1.5 2.5\r", 2},                  // a CR without LF is part of the value: 59
        {"1.5e3 -2.5E-3 1.5d2\n7\n", 3},   // exponents take from_chars or the careful path
        {"1.5+3 2-2\n7\n", 2},             // exponents without letter
        {"123456789012345 1234567890123456\n7\n", 2},  // 15 and 16 digits
        {"0.1234567890123456789 -98765432109876543210\n7\n", 2},
        {"3.4028235E38 1E-46 -1E-45 7E-46\n7\n", 4},
        {"1.7976931348623157E308 4.9E-324\n7\n", 2},
        // Beside the point halfway between 1 and the next single, and between
        // 16777216 and 16777218 (a double lands on it, the text does not).
        {"1.0000000596046447753906251 1.000000059604644775390625\n7\n", 2},
        {"1.00000005960464477539062499 16777217.000000001\n7\n", 2},
        {"16777217 16777217.0 -16777219\n7\n", 3},
        // Decimals of at most 15 digits whose double is exactly halfway between
        // two singles, while the text itself is not (and rounds away from the even one).
        {"2.65017831325531 -4.50934910774231 7.07386326789856\n7\n", 3},
        {"1.5,2.5\n7\n", 2},
        {"1.5/ 2.5\n7\n", 2},
        {"1.5 ,, 2.5\n7\n", 2},
    };
  }
};

TEST_F(PlainRecordPath, AgreesWithTheCarefulPath) {
  check<double>(table());
  check<float>(table());
}

// The record cut by the end of the buffer at every byte: a first record fills
// the block up to a little before its end.
TEST_F(PlainRecordPath, AgreesAtTheBufferBoundary) {
  constexpr std::size_t BLOCK = INPUT_BLOCK;
  const std::vector<Record> records = {{"  41.23456789 -3.12345678\r\n7\r\n", 2},
                                       {"1.0000000596046447753906251 -2.5E-3\n7\n", 2}};
  for (std::size_t back = 1; back < 40; ++back) {
    std::string prefix(BLOCK - back, ' ');  // "5", blanks, LF
    prefix.front() = '5';
    prefix.back() = '\n';
    check<double>(records, prefix);
    check<float>(records, prefix);
  }
}

class Reads : public InputTest {
 protected:
  void open(std::string_view content) {
    write_file(dir_.file("in.dat"), content);
    open_input(1, dir_.file("in.dat"));
  }
  double read_one(AtEnd at_end = AtEnd::Fail) {
    double item = -99;
    return read(1, std::span(&item, 1), at_end) == ReadResult::EndOfFile ? -1000 : item;
  }
};

TEST_F(Reads, EachReadStartsAtTheNextRecord) {
  open("1 2 3\n4 5\n\n6\n");
  double two[2] = {0, 0};
  EXPECT_EQ(read_one(), 1);
  ASSERT_EQ(read(1, two, AtEnd::Fail), ReadResult::Done);
  EXPECT_EQ(two[0], 4);
  EXPECT_EQ(two[1], 5);
  EXPECT_EQ(read_one(), 6);
  EXPECT_EQ(read_one(AtEnd::Report), -1000);
  EXPECT_EQ(read_one(AtEnd::Report), -1000);
}

TEST_F(Reads, SpanningReadSkipsTheRestOfItsLastRecord) {
  open("1\n\n2 3\n4\n");
  double two[2] = {0, 0};
  ASSERT_EQ(read(1, two, AtEnd::Fail), ReadResult::Done);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(read_one(), 4);
}

TEST_F(Reads, EndRecordStaysTheEnd) {
  open("1\n\x1A\n2\n");
  EXPECT_EQ(read_one(), 1);
  EXPECT_EQ(read_one(AtEnd::Report), -1000);
  EXPECT_EQ(read_one(AtEnd::Report), -1000);
}

TEST_F(Reads, ReadOfNoItemsTakesOneRecord) {
  open("1\n2\n");
  EXPECT_EQ(read(1, std::span<double>(), AtEnd::Fail), ReadResult::Done);
  EXPECT_EQ(read_one(), 2);
  EXPECT_EQ(read(1, std::span<float>(), AtEnd::Report), ReadResult::EndOfFile);
}

TEST_F(Reads, EndOfFileWithoutTheEndConditionIsFailure24) {
  open("1\n");
  double two[2] = {5, 6};
  try {
    read(1, two, AtEnd::Fail);
    FAIL() << "the read returned";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.ending.status, static_cast<int>(0xC0000018u));
    EXPECT_EQ(ended.ending.line,
              test_support::failure_line(24, "end-of-file during read", 1, dir_.file("in.dat")));
  }
  // The failure closed every unit; the table takes new ones.
  write_file(dir_.file("again.dat"), "8\n");
  open_input(1, dir_.file("again.dat"));
  EXPECT_EQ(read_one(), 8);
}

TEST_F(Reads, ValueMessageNamesTheFreeFormRecord) {
  open("abc\n");
  try {
    read_one();
    FAIL() << "the read returned";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.ending.status, static_cast<int>(0xC000003Bu));
    EXPECT_EQ(ended.ending.line,
              test_support::failure_line(
                  59, "syntax error, a free-form record holds a value that is not a valid number",
                  1, dir_.file("in.dat")));
  }
}

// Values, CR LF pairs and 0x1A records cut by the end of a buffer block: the
// same content shifted byte by byte over the block boundary.
TEST_F(Reads, BlockBoundaries) {
  constexpr std::size_t BLOCK = INPUT_BLOCK;
  const std::string record = "12.5, -3D-1\r\n";
  for (std::size_t shift = 0; shift < record.size() + 2; ++shift) {
    std::string content(shift, '\n');
    std::size_t records = 0;
    while (content.size() < BLOCK + 3 * record.size()) {
      content += record;
      ++records;
    }
    content += "\x1A\r\n7\n";
    open(content);
    double pair[2];
    std::size_t count = 0;
    while (read(1, pair, AtEnd::Report) == ReadResult::Done) {
      ASSERT_EQ(pair[0], 12.5);
      ASSERT_EQ(pair[1], -0.3);
      ++count;
    }
    EXPECT_EQ(count, records) << "shift " << shift;
  }
}

// Skipping, separators and values stream through the buffer: a record of
// many megabytes, or a value of many blocks, needs no more than one block.
TEST_F(Reads, MemoryIsBoundedByTheLongestValue) {
  constexpr std::size_t BLOCK = INPUT_BLOCK;
  std::string skipped = "1 2";
  while (skipped.size() < 24 * BLOCK) skipped += " 9.75,";
  std::string blanks(24 * BLOCK, ' ');
  std::string long_value(3 * BLOCK + 1, '0');  // 1E(3 BLOCK) ...
  long_value[0] = '1';
  long_value += "E-" + std::to_string(3 * BLOCK);  // ... times 1E-(3 BLOCK)
  open(skipped + "\n" + blanks + "\t \n" + blanks + "5\n" + long_value + "\n");
  double two[2] = {0, 0};
  ASSERT_EQ(read(1, two, AtEnd::Fail), ReadResult::Done);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(read_one(), 5);
  EXPECT_EQ(input(1).capacity(), BLOCK);
  EXPECT_EQ(read_one(), 1);
  EXPECT_EQ(input(1).capacity(), BLOCK);
}

}  // namespace
}  // namespace zolvek::records
