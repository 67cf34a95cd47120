// The block-wise run of plain query records (line ends found first, each
// line by its shape) against the same run taken record by record by the
// plain-record path: the same count, end and values for every input.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "records/read/blocks.h"

namespace {

using namespace zolvek;

struct Taken {
  std::size_t count;
  std::ptrdiff_t end;  // from the bytes' start
  std::vector<double> LAT, LON;
};

// The run record by record: blank records passed over, then the plain path.
Taken by_record(const char* p, const char* end, std::size_t most) {
  const char* const start = p;
  Taken t{0, 0, std::vector<double>(most), std::vector<double>(most)};
  const char* taken = p;
  std::array<double, 2> query;
  while (t.count < most) {
    const char* next = records::read_plain_record(records::after_blank_records(p, end), end,
                                                  std::span<double, 2>(query));
    if (next == nullptr) break;
    t.LAT[t.count] = query[0];
    t.LON[t.count] = query[1];
    ++t.count;
    p = taken = next;
  }
  t.end = (t.count == 0 ? start : taken) - start;
  return t;
}

// Runs of at most `most` records one behind the other over all of `text`
// (held in a buffer of its exact size, so that any read beyond it shows
// under the address sanitizer), block-wise and record by record.
void expect_same_runs(const std::string& text, std::size_t most) {
  const std::vector<char> bytes(text.begin(), text.end());
  const char* const end = bytes.data() + bytes.size();
  records::RecordShapes<records::QueryShape> shapes;
  std::vector<double> LAT(most), LON(most);
  for (const char* p = bytes.data(); p < end;) {
    const records::PlainRun run = records::plain_run(p, end, LAT, LON, shapes);
    const Taken want = by_record(p, end, most);
    const std::ptrdiff_t at = p - bytes.data();
    ASSERT_EQ(run.count, want.count) << "at byte " << at << " of:\n" << text;
    ASSERT_EQ(run.end - p, want.end) << "at byte " << at << " of:\n" << text;
    for (std::size_t i = 0; i < run.count; ++i) {
      EXPECT_EQ(std::memcmp(&LAT[i], &want.LAT[i], sizeof(double)), 0) << i << ", at " << at;
      EXPECT_EQ(std::memcmp(&LON[i], &want.LON[i], sizeof(double)), 0) << i << ", at " << at;
    }
    if (run.count > 0) {
      p = run.end;
    } else {  // past the record that is not plain, as the tool's loop
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    }
  }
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

}  // namespace
