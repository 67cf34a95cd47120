// The block-wise runs of plain query records (line ends found first, each
// line by its shape) against the same runs taken record by record by the
// plain-record path: the same batches, ends and values for every input; and
// the work of passing over blank records and comments, linear in the bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/plain_runs.h"

namespace {

using namespace zolvek;

// Runs of at most `most` records one behind the other over all of `text`
// (held in a buffer of its exact size, so that any read beyond it shows
// under the address sanitizer), block-wise and record by record.
void expect_same_runs(const std::string& text, std::size_t most) {
  const std::vector<char> bytes(text.begin(), text.end());
  EXPECT_EQ(test_support::batch_difference(test_support::plain_batches(bytes, most),
                                           test_support::plain_batches_by_record(bytes, most)),
            "")
      << "in:\n"
      << text;
}

std::string repeated(const std::string& record, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += record;
  return text;
}

TEST(PlainRun, TakesWhatTheRecordByRecordRunTakes) {
  const std::string usual = "40.54221798 -3.69427162\n41.39482002 2.73622891\n";
  const std::string cases[] = {
      repeated(usual, 40),
      // Shapes of the same length with other signs, one after the other.
      repeated("-1.5 2.25\n1.5 -2.25\n+1.5 2.25\n1.5, 2.25\n", 30),
      // Blank records between and before them, CR LF ends, tabs.
      repeated("  \n40.5 -3.25\r\n\t\r\n\n41.5\t2.75\n", 30),
      // Longer than a shape (32 bytes) and than a 64-byte piece.
      repeated(usual + "40.542217981234567 -3.6942716212345\n" + std::string(70, ' ') + "1 2\n",
               20),
      // An exponent, too many digits for a shape, a value that is not plain.
      repeated(usual, 5) + "4.05e1 -3.6e0\n1234567890.1234567 1\n" + repeated(usual, 5) +
          "40.5 x\n" + repeated(usual, 5),
      // A record that ends the bytes without LF, and short records at the end.
      repeated(usual, 45) + "1 2\n3 4",
      // Lines crossing the kilobyte found at once.
      repeated("40.54221798 -3.69427162\n1.5 2\n", 60),
      // A lone number, a third value, an empty record.
      repeated(usual, 3) + "40.5\n" + repeated(usual, 3) + "1 2 3\n" + repeated(usual, 3) + "\n",
  };
  for (const std::string& text : cases) {
    for (std::size_t most : {std::size_t{1}, std::size_t{3}, records::RUN_BATCH}) {
      SCOPED_TRACE(most);
      expect_same_runs(text, most);
    }
  }
}

TEST(PlainRun, RandomRecordsAgreeWithTheRecordByRecordRun) {
  std::mt19937 random(18);
  const std::array<std::string, 6> separators = {" ", "  ", "\t", ",", " , ", ","};
  const std::array<std::string, 3> ends = {"\n", "\r\n", "\n"};
  auto number = [&] {
    std::string n;
    const unsigned sign = random() % 4;
    if (sign == 0) n += '-';
    if (sign == 1) n += '+';
    for (unsigned i = random() % 4; i > 0; --i) n += static_cast<char>('0' + random() % 10);
    if (random() % 5 != 0) {
      n += '.';
      for (unsigned i = random() % 10; i > 0; --i) n += static_cast<char>('0' + random() % 10);
    }
    return n;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int r = 0; r < 120; ++r) {
      if (random() % 16 == 0) text += random() % 2 != 0 ? " \n" : "\t\r\n";
      text += number() + separators[random() % separators.size()] + number() +
              ends[random() % ends.size()];
    }
    expect_same_runs(text, random() % 2 != 0 ? records::RUN_BATCH : 1 + random() % 7);
  }
}

// Long runs of blank records before records that are not plain (a comment,
// a slash, a lone comma, a bad value) and up to the end: the runs are what
// the records give, and each record that is not plain costs one run tried,
// whatever number of blank records stands before it, so that the work is
// linear in the bytes.
TEST(PlainRun, BlankRecordsBeforeARecordThatIsNotPlainAreTriedOnce) {
  const std::string not_plain[] = {"# c\n", "41 /\n", "41,\n", "x\n", "40.5\n"};
  for (const std::string blank : {"\n", "  \r\n", "\t\n"}) {
    std::string text = "40.5 -3.25\n";
    for (const std::string& record : not_plain) text += repeated(blank, 3000) + record;
    text += "41.5 2.75\n" + repeated(blank, 3000);
    for (std::size_t most : {std::size_t{1}, records::RUN_BATCH}) {
      SCOPED_TRACE(most);
      expect_same_runs(text, most);
      std::size_t takes = 0;
      const std::vector<char> bytes(text.begin(), text.end());
      test_support::plain_batches(bytes, most, &takes);
      // The two plain records, each run ended by the record behind it, and
      // the records that are not plain.
      EXPECT_LE(takes, 2 * 2 + std::size(not_plain)) << "blank record [" << blank << "]";
    }
  }
}

}  // namespace
