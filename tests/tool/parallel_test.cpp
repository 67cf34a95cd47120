// The parallel query loop against the sequential one (ZOLVEK_THREADS=1) on
// generated inputs that use every reading rule and fail at random points,
// with small blocks so that records, reads and failures meet block
// boundaries everywhere: Output.dat, both streams and the exit status must
// be the same bytes.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_folder.h"

namespace {

namespace fs = std::filesystem;
using zolvek::test_support::Outcome;

// A grid with a different value at every node, so that the answers show
// which coordinates were evaluated.
std::string grid_text() {
  std::string text;
  char number[32];
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i) {
      std::snprintf(number, sizeof number, "%.6f\n", 10.0 + std::sin(i * 0.07) * 3 + j * 0.05);
      text += number;
    }
  }
  return text;
}

// One query record in one of the shapes the reading rules allow, now and
// then one that fails (a value that is not a number, a quoted text, a
// number too large) or ends the file (the 0x1A record).
std::string random_record(std::mt19937_64& random, bool with_failures) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto coordinate = [&](double low, double high) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", pick(10),
                  low + (high - low) * static_cast<double>(random() % 1000000) / 1e6);
    return std::string(text);
  };
  const std::string lat = coordinate(39.5, 44.5), lon = coordinate(-10.5, 4.5);
  const char* end = pick(4) == 0 ? "\r\n" : "\n";
  switch (pick(with_failures ? 26 : 22)) {
    case 0:
      return lat + "," + lon + end;
    case 1:
      return "\t" + lat + " ,\t" + lon + " rest of the record" + end;
    case 2:
      return lat + end + lon + end;  // continued on the next record
    case 3:
      return lat + end + end + "  " + lon + " 7" + end;  // over a blank record
    case 4:
      return lat + ",," + end;  // the longitude stays
    case 5:
      return "," + lon + end;  // the latitude stays
    case 6:
      return "/" + std::string(end);  // both stay
    case 7:
      return lat + " /" + lon + end;
    case 8:
      return "2*" + lat + end;
    case 9:
      return "1*," + lon + end;
    case 10:
      return lat + "d0 " + lon + "D+00" + end;
    case 11:
      return "+" + lat + "e0 " + lon + "E-0" + end;
    case 12:
      return std::string(end);  // a blank record
    case 13:
      return lat + " " + lon + std::string(static_cast<std::size_t>(pick(300)), 'x') + end;
    case 14:
      return "T " + lon + end;
    case 15:
      return lat + " " + lon + "\r\r" + end;  // a CR inside the last value: 59
    case 16:
      return lat + "\t" + lon + "/" + end;
    case 17:
      return "   " + std::string(end);
    case 18:
    case 19:
    case 20:
    case 21:
      return lat + " " + lon + end;
    case 22:
      return lat + " abc" + end;
    case 23:
      return "'40' " + lon + end;
    case 24:
      return lat + " 1e999" + end;
    default:
      return "\x1A" + std::string(end);
  }
}

class ParallelLoop : public zolvek::test_support::RunFolder {
 protected:
  void SetUp() override {
    RunFolder::SetUp();
    static const std::string grid = grid_text();
    write("ZOLVEK.dat", grid);
  }
  void TearDown() override {
    ::unsetenv("ZOLVEK_THREADS");
    ::unsetenv("ZOLVEK_BLOCK_BYTES");
    RunFolder::TearDown();
  }

  // zolvek with the given settings, after a former Output.dat longer than
  // any answers it will get (none: Output.dat absent).
  Outcome run(const char* threads, const char* block, bool former_output = true) {
    fs::remove(dir_ / "Output.dat");
    if (former_output) write("Output.dat", std::string(200000, '#'));
    ::setenv("ZOLVEK_THREADS", threads, 1);
    if (block != nullptr) {
      ::setenv("ZOLVEK_BLOCK_BYTES", block, 1);
    } else {
      ::unsetenv("ZOLVEK_BLOCK_BYTES");
    }
    Outcome outcome = RunFolder::run(ZOLVEK_EXE);
    outcome.files = zolvek::test_support::keep(dir_, {"Output.dat"});
    return outcome;
  }

  // The sequential run, then the parallel runs, which must all give its bytes.
  void expect_same_as_sequential(const std::string& input, const std::string& what) {
    write("Input.dat", input);
    for (bool former : {true, false}) {
      const Outcome sequential = run("1", nullptr, former);
      const struct {
        const char* threads;
        const char* block;
      } settings[] = {{"2", "1"}, {"3", "13"}, {"4", "64"}, {"8", "700"}, {"5", nullptr}};
      for (const auto& s : settings) {
        const Outcome parallel = run(s.threads, s.block, former);
        ASSERT_EQ(parallel.status, sequential.status) << what << " threads " << s.threads;
        ASSERT_EQ(parallel.err, sequential.err) << what << " threads " << s.threads;
        ASSERT_EQ(parallel.out, sequential.out) << what << " threads " << s.threads;
        ASSERT_EQ(parallel.files, sequential.files)
            << what << " threads " << s.threads << " block " << (s.block ? s.block : "default");
      }
    }
  }
};

TEST_F(ParallelLoop, TrickyInputsGiveTheSequentialBytes) {
  const std::string plain = "40.5 -5.25\n41.25,-3.5\n";
  const std::string cases[] = {
      "",
      "40.5",                          // only a latitude, no LF
      "40.5\n",                        // only a latitude
      plain + "40.5 -5.25",            // the last record without LF
      plain + "42.0\n-1.0\n" + plain,  // a query over two records
      plain + ",,\n/\n" + plain,       // nulls and a slash repeat the query
      plain + "abc\n" + plain,         // a bad value after some answers
      plain + "\x1A\n" + plain,        // the end-of-file record
      plain + "\n\n\n\n\n\n\n\n\n\n\n\n" + plain + "\n\n\n",
      plain + std::string(5000, ' ') + "40.0 -10.0\n" + plain,  // a record longer than a block
      plain + "40.0" + std::string(3000, '\n') + "-9.0 x\n" + plain,
      // Long runs of blank records before a slash, a lone comma, a plain
      // record and up to the end.
      plain + std::string(4000, '\n') + "41 /\n" + std::string(3000, '\n') + "41,\n" +
          std::string(2000, '\n') + plain + std::string(5000, '\n'),
      plain + "1e999 0\n",
      std::string(3000, '7') + " 2\n" + plain,  // digits beyond the exact products
      plain + "43.975 3.975\n40.0 -10.0\n43.97499847412109375 3.9750001430511474609375\n",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    expect_same_as_sequential(cases[i], "tricky input " + std::to_string(i));
}

TEST_F(ParallelLoop, GeneratedInputsGiveTheSequentialBytes) {
  std::mt19937_64 random(20240611);
  for (int n = 0; n < 24; ++n) {
    std::string input;
    const int records = 50 + static_cast<int>(random() % 2000);
    const bool with_failures = n % 2 == 1;
    for (int r = 0; r < records; ++r) input += random_record(random, with_failures && r > 20);
    expect_same_as_sequential(input, "generated input " + std::to_string(n));
  }
}

// The calculator's loop (any of its options): on a plain file its workers
// read the blocks in turn while the calling thread writes the answers lent
// to the output; a refused line ends the run while they may be reading on,
// or with -k is warned of in its place, and a line longer than a block is
// read on in a worker's turn. The answers, warnings and status are the
// sequential run's.
TEST_F(ParallelLoop, FilterLinesGiveTheSequentialBytes) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += std::to_string(40 + i % 300 * 0.013) + " -5.25 7\n";
  const std::string cases[] = {
      lines + "x 1\n" + lines,
      lines + "40.5 -3 " + std::string(9000, 'a') + "\n" + lines + "41 0\n40,5 1\n" + lines,
      "40.5 -3 " + std::string(70000, 'a') + "\n" + lines,
  };
  for (const std::string& input : cases) {
    write("q.txt", input);
    for (const char* options : {"--format text", "--format fixed", "--format json --deflection"}) {
      for (const char* keep : {"-k", ""}) {
        std::vector<std::string> args = {"-i", "q.txt", "-o", "out.txt", keep};
        for (std::istringstream words(options); words;) {
          std::string word;
          if (words >> word) args.push_back(word);
        }
        ::setenv("ZOLVEK_THREADS", "1", 1);
        ::unsetenv("ZOLVEK_BLOCK_BYTES");
        const Outcome sequential = RunFolder::run(ZOLVEK_EXE, args);
        const std::string answers = file("out.txt").value_or("");
        EXPECT_GT(answers.size(), 100000u) << options << " " << keep;
        const struct {
          const char* threads;
          const char* block;
        } settings[] = {{"4", "64"}, {"8", "700"}, {"15", nullptr}};
        for (const auto& s : settings) {
          ::setenv("ZOLVEK_THREADS", s.threads, 1);
          if (s.block != nullptr) ::setenv("ZOLVEK_BLOCK_BYTES", s.block, 1);
          const Outcome parallel = RunFolder::run(ZOLVEK_EXE, args);
          const std::string where = std::string(options) + " " + keep + " threads " + s.threads;
          EXPECT_EQ(parallel.status, sequential.status) << where;
          EXPECT_EQ(parallel.err, sequential.err) << where;
          EXPECT_EQ(file("out.txt").value_or(""), answers) << where;
        }
      }
    }
  }
}

// A full device and a bad value: an answer before the bad value that cannot
// be written is the failure reported, however the answers were buffered (as
// a program writing each answer when it ends would meet it first), so the
// outcome cannot depend on the path or on where the answers were handed
// over; a bad first value is 59.
TEST_F(ParallelLoop, AFailedWriteGivesTheSequentialBytes) {
  fs::create_symlink("/dev/full", dir_ / "Output.dat");
  const struct {
    int queries;  // before the bad value
    int status;
  } cases[] = {{0, 59}, {1, 38}, {100, 38}, {2000, 38}, {10000, 38}, {40000, 38}};
  for (const auto& c : cases) {
    std::string input;
    for (int i = 0; i < c.queries; ++i) input += "40.5 -5.25\n";
    write("Input.dat", input + "abc\n");
    ::setenv("ZOLVEK_THREADS", "1", 1);
    ::unsetenv("ZOLVEK_BLOCK_BYTES");
    const Outcome sequential = RunFolder::run(ZOLVEK_EXE);
    EXPECT_EQ(sequential.status, c.status) << c.queries << " queries";
    for (const char* block : {"999", "100000"}) {
      ::setenv("ZOLVEK_THREADS", "4", 1);
      ::setenv("ZOLVEK_BLOCK_BYTES", block, 1);
      const Outcome parallel = RunFolder::run(ZOLVEK_EXE);
      EXPECT_EQ(parallel.status, sequential.status) << c.queries << " queries, block " << block;
      EXPECT_EQ(parallel.err, sequential.err) << c.queries << " queries, block " << block;
    }
  }
}

TEST_F(ParallelLoop, AThreadCountThatIsNotAWholeNumberFromOneTo1024StopsFirst) {
  fs::remove(dir_ / "ZOLVEK.dat");  // no file is opened: no report of a missing grid
  for (const char* setting :
       {"0", "1025", "-1", "abc", "", " 4", "4 ", "2.0", "99999999999999999999"}) {
    ::setenv("ZOLVEK_THREADS", setting, 1);
    const Outcome child = RunFolder::run(ZOLVEK_EXE);
    EXPECT_EQ(child.status, 2) << "[" << setting << "]";
    EXPECT_EQ(child.err, "zolvek: ZOLVEK_THREADS must be a whole number from 1 to 1024\r\n")
        << "[" << setting << "]";
    EXPECT_EQ(child.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "Output.dat"));
  }
  for (const char* setting : {"1", "1024"}) {
    ::setenv("ZOLVEK_THREADS", setting, 1);
    const Outcome child = RunFolder::run(ZOLVEK_EXE);
    EXPECT_EQ(child.status, 29) << setting;  // taken: the run goes on to the grid file
  }
}

}  // namespace
