// zolvek's options in real runs, each in a fresh folder through the shell,
// as a user types them: the files they name, standard input and output in
// pipelines, the record end, the order of the coordinates, and how a run
// that writes into a pipe or a full device ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/expected.h"
#include "support/folder.h"

namespace {

namespace fs = std::filesystem;
using zolvek::test_support::failure_line;
using zolvek::test_support::Folder;
using zolvek::test_support::read_whole_file;
using zolvek::test_support::run_child;

// A grid whose every value is 1: every answer inside the window is 1.000.
std::string constant_grid() {
  std::string text;
  for (int k = 0; k < 560 * 160; ++k) text += "1\r\n";
  return text;
}

const std::string QUERIES = "40.5 -5.25\n41,0\n";
const std::string ANSWERS =
    "40.50000000    -5.25000000    1.000\r\n"
    "41.00000000     0.00000000    1.000\r\n";

struct Case {
  const char* what;
  const char* script;  // run by /bin/sh in the folder; $Z is zolvek
  int status;
  std::string out;
  std::string err;                           // what standard error begins with
  std::map<std::string, std::string> files;  // files and their content after the run
};

// The folder before each run: the grid, the queries, a former Output.dat.
const std::map<std::string, std::string> BEFORE = {
    {"Input.dat", QUERIES}, {"Output.dat", "former answers, longer than the new ones\r\n"}};

const Case CASES[] = {
    {"the no-argument run's files by default, output replaced",
     "$Z -t 2",
     0,
     "",
     "",
     {{"Output.dat", ANSWERS}}},
    {"answers to standard output",
     "$Z -o -",
     0,
     ANSWERS,
     "",
     {{"Output.dat", BEFORE.at("Output.dat")}}},
    {"queries from a pipe",
     "printf '42 1\\n' | $Z -i - -o -",
     0,
     "42.00000000     1.00000000    1.000\r\n",
     "",
     {}},
    {"queries from a file on standard input", "$Z -i - -o - < Input.dat", 0, ANSWERS, "", {}},
    {"queries from /dev/null", "$Z -i - < /dev/null", 0, "", "", {{"Output.dat", ""}}},
    {"a grid at another path",
     "mkdir g && mv ZOLVEK.dat g/grid && $Z --grid g/grid --output=a.txt",
     0,
     "",
     "",
     {{"a.txt", ANSWERS}}},
    {"a file replaced even when no query is answered",
     ": > none && $Z -i none",
     0,
     "",
     "",
     {{"Output.dat", ""}}},
    {"LF ends the records",
     "$Z --lf -o -",
     0,
     "40.50000000    -5.25000000    1.000\n41.00000000     0.00000000    1.000\n",
     "",
     {}},
    {"longitude first, the answer keeps latitude first",
     "printf -- '-5.25 40.5\\n-20 41\\n' | $Z -w -i - -o -",
     0,
     "40.50000000    -5.25000000    1.000\r\n41.00000000   -20.00000000   ******\r\n",
     "",
     {}},
    {"the option wins over ZOLVEK_THREADS", "ZOLVEK_THREADS=zero $Z -t 1 -o -", 0, ANSWERS, "", {}},
    {"a missing input named, the output untouched",
     "$Z -i absent",
     29,
     "",
     "zolvek: severe (29): file not found, unit 1, file ",
     {{"Output.dat", BEFORE.at("Output.dat")}}},
    {"an output that is the input is refused",
     "$Z -i Input.dat -o ./Input.dat",
     2,
     "",
     "zolvek: the output file ",
     {{"Input.dat", QUERIES}}},
    {"standard output that is the input is refused",
     "$Z -i Input.dat -o - >> Input.dat",
     2,
     "",
     "zolvek: the output file ",
     {{"Input.dat", QUERIES}}},
    {"a full device as the output file",
     "$Z -o /dev/full",
     38,
     "",
     "zolvek: severe (38): error during write, unit 2, file /dev/full\r\n",
     {}},
    {"a full device as standard output",
     "$Z -o - > /dev/full",
     38,
     "",
     "zolvek: severe (38): error during write, unit 2, file /dev/stdout\r\n",
     {}},
};

TEST(Filter, OptionsInRuns) {
  const std::string grid = constant_grid();
  for (const Case& c : CASES) {
    Folder root("zolvek-filter");
    const fs::path dir = root.path() / "run";
    fs::create_directory(dir);
    std::ofstream(dir / "ZOLVEK.dat", std::ios::binary) << grid;
    for (const auto& [name, text] : BEFORE) std::ofstream(dir / name, std::ios::binary) << text;

    const std::string script = std::string("Z=") + ZOLVEK_TOOL + "; " + c.script;
    const auto run =
        run_child({.argv = {"/bin/sh", "-c", script}, .folder = dir, .captures = root.path()});
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.what;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.what;
    }
    for (const auto& [name, text] : c.files) {
      EXPECT_EQ(read_whole_file(dir / name).value_or("(absent)"), text) << c.what << ": " << name;
    }
  }
}

// A reader that goes away ends the run as it ends other filters: by SIGPIPE
// (141 in the shell), with nothing on standard error, on one and on many
// threads, while the no-argument run's handling of other write failures is
// kept (see the /dev/full cases above).
TEST(Filter, AReaderThatGoesAwayEndsTheRunQuietly) {
  Folder root("zolvek-filter-pipe");
  const fs::path dir = root.path() / "run";
  fs::create_directory(dir);
  std::ofstream(dir / "ZOLVEK.dat", std::ios::binary) << constant_grid();
  {
    std::ofstream queries(dir / "Input.dat", std::ios::binary);
    for (int k = 0; k < 200000; ++k) queries << "40.5 -5.25\n";
  }
  for (const char* threads : {"1", "4"}) {
    const std::string script = std::string("{ ") + ZOLVEK_TOOL + " -t " + threads +
                               " -o -; echo $? > status; } | head -n 2";
    const auto run =
        run_child({.argv = {"/bin/sh", "-c", script}, .folder = dir, .captures = root.path()});
    EXPECT_EQ(run.status, 0) << threads;
    EXPECT_EQ(run.out,
              "40.50000000    -5.25000000    1.000\r\n40.50000000    -5.25000000    1.000\r\n")
        << threads;
    EXPECT_EQ(run.err, "") << threads;
    EXPECT_EQ(read_whole_file(dir / "status").value_or(""), "141\n") << threads;
  }
}

// Query files read by the free-form rules (--free-form) with values that
// cannot be read, each answered with -k (a warning per bad query, an answer
// of asterisks, the query state from before it, exit status 1) and without
// (the first bad value ends the run, named by its record). Line numbers
// count LF only: CR LF, lone CR, blank and comment records included.
struct Bad {
  int number;        // 59 or 64
  int line;          // counted from 1
  const char* text;  // the value up to its bad byte, as the line shows it (escaped)
};

struct BadCase {
  const char* what;
  std::string queries;
  std::vector<std::string> answers;  // with -k
  std::vector<Bad> bad;
};

const std::string A = "40.50000000    -5.25000000    1.000";  // the answer to 40.5 -5.25
const std::string B = "41.00000000     0.00000000    1.000";  // the answer to 41 0
const std::string UNREAD = "***********   ************   ******";

const BadCase BAD_CASES[] = {
    {"at the start", "x 1\n40.5 -5.25\n", {UNREAD, A}, {{59, 1, "x"}}},
    {"in the middle, the state from before it kept",
     "40.5 -5.25\n42 4O\n,,\n41 0\n",
     {A, UNREAD, A, B},
     {{59, 2, "4O"}}},
    {"at the end, too large, no LF", "41 0\n40.5 1e999", {B, UNREAD}, {{64, 2, "1e999"}}},
    {"inside a query continued on the next record",
     "40.5\n-5.2x\n41 0\n",
     {UNREAD, B},
     {{59, 2, "-5.2x"}}},
    {"CR LF, blank and comment records counted",
     "# lat lon\r\n40.5 -5.25\r\n\r\n  # note\n\n41 'q'\r\n41 0\r\n",
     {A, UNREAD, B},
     {{64, 6, "'"}}},
    {"a lone CR inside a record, two bad records",
     "41 0\r40 1\n40.5 -5.25\nx\n",
     {UNREAD, A, UNREAD},
     {{59, 1, "0\\r"}, {59, 3, "x"}}},
};

std::string warnings_of(const BadCase& c, const fs::path& file, std::string_view severity,
                        std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const Bad& bad = c.bad[i];
    const char* message =
        bad.number == 59
            ? "syntax error, a free-form record holds a value that is not a valid number"
            : "input conversion error";
    std::string line = failure_line(bad.number, message, 1, file);
    line.replace(line.find("severe"), 6, severity);
    text += line + ", record " + std::to_string(bad.line) + ": \"" + bad.text + "\"\r\n";
  }
  return text;
}

TEST(Filter, BadValuesNamedAndPassedOver) {
  const std::string grid = constant_grid();
  for (const BadCase& c : BAD_CASES) {
    Folder root("zolvek-filter-bad");
    const fs::path dir = root.path() / "run";
    fs::create_directory(dir);
    std::ofstream(dir / "ZOLVEK.dat", std::ios::binary) << grid;
    std::ofstream(dir / "q.txt", std::ios::binary) << c.queries;
    std::string kept;
    for (const std::string& answer : c.answers) kept += answer + "\r\n";
    const std::string until_first = kept.substr(0, kept.find(UNREAD));
    // One thread, several with blocks of a few bytes (every record crosses a
    // block boundary somewhere) and with the usual blocks: the same bytes.
    for (const char* threads :
         {"ZOLVEK_BLOCK_BYTES=5 $Z -t 1", "ZOLVEK_BLOCK_BYTES=5 $Z -t 3", "$Z -t 4"}) {
      const std::string where = std::string(c.what) + ", " + threads;
      const std::string z = std::string("Z=") + ZOLVEK_TOOL + "; " + threads;
      const auto going = run_child({.argv = {"/bin/sh", "-c", z + " --free-form -k -i q.txt -o -"},
                                    .folder = dir,
                                    .captures = root.path()});
      EXPECT_EQ(going.status, 1) << where;
      EXPECT_EQ(going.out, kept) << where;
      EXPECT_EQ(going.err, warnings_of(c, dir / "q.txt", "warning", c.bad.size())) << where;

      const auto stopped = run_child({.argv = {"/bin/sh", "-c", z + " --free-form -i q.txt -o -"},
                                      .folder = dir,
                                      .captures = root.path()});
      EXPECT_EQ(stopped.status, c.bad.front().number) << where;
      EXPECT_EQ(stopped.out, until_first) << where;
      EXPECT_EQ(stopped.err, warnings_of(c, dir / "q.txt", "severe", 1)) << where;
    }
  }
}

// A few thousand records of every kind that -k meets in the free-form rules
// (plain queries, bad values, comments, blank records, CR LF, null values,
// continued queries) give the same answers, warnings and status on any
// thread count and block size, block boundaries falling everywhere.
TEST(Filter, KeepGoingGivesTheSameBytesOnAnyThreadCount) {
  constexpr const char* PIECES[] = {
      "40.5 -5.25\n", "41,0\r\n", "4x 1\n",  "# note\n",     "\n",      "42 ,\n",       "43\n-1\n",
      "1e999 2\n",    "40.7 z\n", "  #\r\n", "41.2\t-3.5\n", "'q' 1\n", "41 0\r40 1\n",
  };
  std::string queries;
  std::uint64_t state = 7;
  for (int k = 0; k < 3000; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    queries += PIECES[(state >> 33) % std::size(PIECES)];
  }
  Folder root("zolvek-filter-same");
  const fs::path dir = root.path() / "run";
  fs::create_directory(dir);
  std::ofstream(dir / "ZOLVEK.dat", std::ios::binary) << constant_grid();
  std::ofstream(dir / "q.txt", std::ios::binary) << queries;
  std::string first_out, first_err;
  for (const char* setting :
       {"$Z -t 1", "ZOLVEK_BLOCK_BYTES=5 $Z -t 1", "ZOLVEK_BLOCK_BYTES=7 $Z -t 3",
        "ZOLVEK_BLOCK_BYTES=64 $Z -t 8", "ZOLVEK_BLOCK_BYTES=1000 $Z -t 2"}) {
    const std::string script =
        std::string("Z=") + ZOLVEK_TOOL + "; " + setting + " --free-form -k -i q.txt -o -";
    const auto run =
        run_child({.argv = {"/bin/sh", "-c", script}, .folder = dir, .captures = root.path()});
    EXPECT_EQ(run.status, 1) << setting;
    if (first_out.empty()) {
      first_out = run.out;
      first_err = run.err;
      EXPECT_NE(first_err.find("warning (64)"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.out, first_out) << setting;
    EXPECT_EQ(run.err, first_err) << setting;
  }
}

}  // namespace
