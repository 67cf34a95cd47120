// Very large inputs through the real tool: records of several hundred MB
// (no length limit, time linear in the size: a quadratic reader would not
// finish within the test's timeout) and ten million query lines of numbers
// mixed with garbage, stopped exactly at the first bad value.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "long_number.h"
#include "programs.h"

namespace zolvek::faults {
namespace {

// The size of the single long records, about 300 MB.
constexpr std::size_t LONG_RECORD = 300'000'000;

// Writes a file in large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {
    EXPECT_NE(file_, nullptr) << path;
    buffer_.reserve(BLOCK + 4096);
  }
  ~BlockWriter() { close(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= BLOCK) flush();
  }
  void add(char c) {
    buffer_ += c;
    if (buffer_.size() >= BLOCK) flush();
  }
  // `piece` repeated up to `bytes` characters.
  void repeat(std::string_view piece, std::size_t bytes) {
    for (std::size_t n = 0; n + piece.size() <= bytes; n += piece.size()) add(piece);
  }
  void close() {
    if (file_ == nullptr) return;
    flush();
    EXPECT_EQ(std::fclose(file_), 0);
    file_ = nullptr;
  }

 private:
  static constexpr std::size_t BLOCK = 8 << 20;
  void flush() {
    if (!buffer_.empty()) {
      EXPECT_EQ(std::fwrite(buffer_.data(), 1, buffer_.size(), file_), buffer_.size());
    }
    buffer_.clear();
  }
  std::FILE* file_;
  std::string buffer_;
};

class LargeInputs : public RunFolder {
 protected:
  void SetUp() override {
    RunFolder::SetUp();
    write("ZOLVEK.dat", constant_grid());
  }
  // Runs the tool and expects a normal run with exactly these answers.
  void expect_answers(const std::string& answers) {
    Outcome result = run(TOOL);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(file("Output.dat"), answers);
  }
};

constexpr std::string_view ANSWER = "40.50000000    -5.25000000   12.345\r\n";

TEST_F(LargeInputs, RestOfAQueryRecordOfHundredsOfMBIsSkipped) {
  {
    BlockWriter in(path("Input.dat"));
    in.add("40.5 -5.25 ");
    in.repeat("7.5 abc, 1*2 'q' /x\t", LONG_RECORD);
    in.add("\n41.0,-4.0\n");
  }
  expect_answers(std::string(ANSWER) + "41.00000000    -4.00000000   12.345\r\n");
}

TEST_F(LargeInputs, BlanksOfHundredsOfMBSeparateTheCoordinates) {
  {
    BlockWriter in(path("Input.dat"));
    in.add("40.5");
    in.repeat(" \t  ", LONG_RECORD);
    in.add("-5.25");
  }
  expect_answers(std::string(ANSWER));
}

TEST_F(LargeInputs, ValueOfHundredsOfMBDigitsIsReadExactly) {
  {
    BlockWriter in(path("Input.dat"));
    in.repeat("0000000000", LONG_RECORD / 2);
    in.add("40.5");
    in.repeat("0000000000", LONG_RECORD / 2);
    in.add(" -5.25\r\n");
  }
  expect_answers(std::string(ANSWER));
}

TEST_F(LargeInputs, GridRecordOfHundredsOfMBGivesItsFirstNumber) {
  {
    // Were the other numbers of the first record taken, the surface would not be flat.
    BlockWriter grid(path("ZOLVEK.dat"));
    grid.add("12.345");
    grid.repeat(" 99.0", LONG_RECORD);
    grid.add('\n');
    for (int i = 1; i < 560 * 160; ++i) grid.add("12.345\n");
  }
  write("Input.dat", "40.0 -10.0\n40.5 -5.25\n");
  expect_answers("40.00000000   -10.00000000   12.345\r\n" + std::string(ANSWER));
}

// A grid record of 3 GB digits from a pipe: read to its end, never held.
TEST_F(LargeInputs, NumberOfGigabytesFromAPipeIsReadInBoundedMemory) {
  fs::remove(path("ZOLVEK.dat"));
  expect_long_number_in_bounded_memory(path("ZOLVEK.dat"), 3'000'000'000, launch(TOOL));
}

// ---- Ten million lines ----

// A small, fast, reproducible generator (xorshift64*).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Uniform in [lo, hi].
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

constexpr std::int64_t UNITS = 100'000'000;  // coordinates in units of 1e-8 degrees

// "-12.34567890": a coordinate with 8 decimals, which its fixed field shows
// unchanged. Written right to left, ending at `end`; returns its start.
char* coordinate_before(char* end, std::int64_t units) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  char* p = end;
  for (int decimal = 0; decimal < 8; ++decimal, magnitude /= 10)
    *--p = static_cast<char>('0' + magnitude % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (units < 0) *--p = '-';
  return p;
}

std::string coordinate_text(std::int64_t units) {
  char text[32];
  char* start = coordinate_before(text + sizeof text, units);
  return std::string(start, text + sizeof text);
}

// Writes the query file: mostly "lat lon" records, with blank records,
// queries spread over two records, null values, slashes, repeats, CR LF
// ends and garbage after the longitude; the bad value comes on line
// `bad_line`, followed by more lines up to `lines`. Writes beside it the
// answers expected before the bad value; returns their count.
std::int64_t write_queries(const fs::path& input, const fs::path& expected, std::int64_t lines,
                           std::int64_t bad_line) {
  Random random(0x5EED5EED);
  BlockWriter in(input);
  BlockWriter answers(expected);
  std::int64_t lat = 0, lon = 0, count = 0;
  // Inside the window: 40 to 43.97 north, -9.99 to 3.97 east; outside well apart from it.
  auto latitude = [&](bool inside) {
    if (inside) return random.between(40 * UNITS + 1, 4397 * UNITS / 100);
    return random.chance(50) ? random.between(-9 * UNITS, 39 * UNITS)
                             : random.between(44 * UNITS, 99 * UNITS);
  };
  auto longitude = [&](bool inside) {
    if (inside) return random.between(-999 * UNITS / 100, 397 * UNITS / 100);
    return random.chance(50) ? random.between(-99 * UNITS, -11 * UNITS)
                             : random.between(4 * UNITS, 999 * UNITS);
  };
  auto separator = [&]() -> std::string_view {
    static constexpr std::string_view SEPARATORS[] = {" ", "   ", "\t", ",", " , ", "\t,\t"};
    return SEPARATORS[random.between(0, 5)];
  };
  auto end_of_line = [&]() -> std::string_view { return random.chance(30) ? "\r\n" : "\n"; };
  auto garbage = [&]() {
    if (!random.chance(40)) return;
    in.add(separator());
    char bytes[40];
    const std::size_t n = static_cast<std::size_t>(random.between(1, 40));
    for (std::size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(random.between(1, 255));
      bytes[i] = c == '\n' ? 'x' : c;
    }
    in.add(std::string_view(bytes, n));
  };
  // The answer record: latitude in 11 columns, longitude in 12, value in 6.
  auto answer = [&]() {
    const bool inside = lat >= 40 * UNITS && lat <= 4397 * UNITS / 100 && lon >= -10 * UNITS &&
                        lon <= 397 * UNITS / 100;
    char record[37];
    std::memset(record, ' ', sizeof record);
    coordinate_before(record + 11, lat);
    coordinate_before(record + 26, lon);
    std::memcpy(record + 29, inside ? "12.345\r\n" : "******\r\n", 8);
    answers.add(std::string_view(record, sizeof record));
    ++count;
  };

  for (std::int64_t line = 0; line < lines; ++line) {
    if (line == bad_line) {
      static constexpr std::string_view BAD[] = {"abc", "1.2.3", "4x", "--5", "1e5e5"};
      in.add(coordinate_text(latitude(true)));
      in.add(separator());
      in.add(BAD[random.between(0, 4)]);
      in.add(end_of_line());
      continue;
    }
    const bool inside = random.chance(80);
    const std::int64_t kind = random.between(1, 100);
    if (kind <= 8) {  // a blank record
      if (random.chance(50)) in.add(" \t ");
      in.add(end_of_line());
      continue;
    }
    if (kind <= 14 && line + 1 != bad_line) {  // latitude, then the longitude on the next record
      lat = latitude(inside);
      lon = longitude(inside);
      in.add(coordinate_text(lat));
      in.add(end_of_line());
      in.add(coordinate_text(lon));
      garbage();
      in.add(end_of_line());
      ++line;
    } else if (kind <= 18) {  // a null longitude keeps the former one
      lat = latitude(inside);
      in.add(coordinate_text(lat));
      in.add(random.chance(50) ? ",," : " , ,");
      garbage();
      in.add(end_of_line());
    } else if (kind <= 21) {  // a slash keeps the longitude
      lat = latitude(inside);
      in.add(coordinate_text(lat));
      in.add(" /");
      garbage();
      in.add(end_of_line());
    } else if (kind <= 23) {  // a null latitude keeps the former one
      lon = longitude(inside);
      in.add("1* ");
      in.add(coordinate_text(lon));
      garbage();
      in.add(end_of_line());
    } else if (kind <= 24) {  // one value repeated for both
      lat = lon = latitude(false);
      in.add("2*");
      in.add(coordinate_text(lat));
      garbage();
      in.add(end_of_line());
    } else {
      lat = latitude(inside);
      lon = longitude(inside);
      in.add(coordinate_text(lat));
      in.add(separator());
      in.add(coordinate_text(lon));
      garbage();
      in.add(end_of_line());
    }
    if (line < bad_line) answer();
  }
  return count;
}

TEST_F(LargeInputs, TenMillionLinesStopAtTheFirstBadValue) {
  constexpr std::int64_t LINES = 10'000'000;
  constexpr std::int64_t BAD_LINE = 9'876'543;
  const fs::path expected = root_ / "expected";
  const std::int64_t count = write_queries(path("Input.dat"), expected, LINES, BAD_LINE);
  ASSERT_GT(count, 8'000'000);

  Outcome result = run(TOOL);
  EXPECT_EQ(result.status, 59);
  const std::string head = "zolvek: severe (59): ";
  const std::string tail = ", unit 1, file " + path("Input.dat").string() + "\r\n";
  EXPECT_TRUE(result.err.starts_with(head) && result.err.ends_with(tail)) << result.err;

  // Every answer before the bad value, exactly, and nothing after it.
  constexpr std::size_t RECORD = 37;
  EXPECT_EQ(fs::file_size(path("Output.dat")), static_cast<std::uintmax_t>(count) * RECORD);
  std::ifstream got(path("Output.dat"), std::ios::binary), want(expected, std::ios::binary);
  std::string a(RECORD * 65536, '\0'), b(RECORD * 65536, '\0');
  for (std::int64_t record = 0; got && want; record += 65536) {
    got.read(a.data(), static_cast<std::streamsize>(a.size()));
    want.read(b.data(), static_cast<std::streamsize>(b.size()));
    ASSERT_EQ(got.gcount(), want.gcount());
    if (std::string_view(a.data(), static_cast<std::size_t>(got.gcount())) ==
        std::string_view(b.data(), static_cast<std::size_t>(want.gcount()))) {
      continue;
    }
    for (std::size_t at = 0;; at += RECORD) {
      ASSERT_EQ(a.substr(at, RECORD), b.substr(at, RECORD))
          << "answer " << record + static_cast<std::int64_t>(at / RECORD) + 1;
    }
  }
}

}  // namespace
}  // namespace zolvek::faults
