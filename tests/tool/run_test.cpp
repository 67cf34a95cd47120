// Runs the zolvek executable in a fresh folder and checks its files, its
// standard streams and its exit status.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "support/expected.h"
#include "support/run_folder.h"
#include "tool/tool.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek::tool;
using zolvek::grid::GRID_FILE;
using zolvek::test_support::constant_grid;
using zolvek::test_support::Outcome;
const auto [NX, NY, LAT0, LON0, STEP, YSTEP] = zolvek::grid::TOOL;

std::string shortest(double value) {
  char buffer[32];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

// The grid file of a surface f(lon, lat) at the tool's nodes, `per_line`
// numbers to a record, with `blanks` blank records before each record.
std::string grid_text(const std::function<double(double, double)>& f, int per_line = 1,
                      int blanks = 0) {
  std::string text;
  int on_line = 0;
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      if (on_line == 0) text.append(static_cast<std::size_t>(blanks), '\n');
      text += shortest(f(LON0 + i * STEP, LAT0 + j * STEP));
      if (++on_line == per_line) {
        text += '\n';
        on_line = 0;
      } else {
        text += ' ';
      }
    }
  }
  return text;
}

// A polynomial of degree 2 in each coordinate: order-3 splines reproduce it.
double quadratic(double lon, double lat) {
  double d = lat - 42.0;
  return 20.0 + 1.5 * lon - 2.0 * d + 0.3 * lon * d + 0.05 * lon * lon + 0.8 * d * d +
         0.01 * lon * lon * d * d;
}

class ToolRun : public zolvek::test_support::RunFolder {
 protected:
  // Runs zolvek in the folder, standard streams captured beside it.
  Outcome run() { return RunFolder::run(ZOLVEK_EXE); }

  // A normal run: exit status 0 and nothing on the console.
  void run_normally() {
    Outcome result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }

  void expect_failure(const Outcome& result, int n, const std::string& message, int unit,
                      const std::string& name) {
    EXPECT_EQ(result.status, n);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, zolvek::test_support::failure_record(n, message, unit, path(name)));
  }
};

// ---- Answers on a constant surface ----

struct Case {
  const char* input;   // one or more query records
  const char* answer;  // the answer record, without CR LF
};

// In order: later cases rely on the coordinates the earlier ones left.
const Case ANSWERS[] = {
    {"40.5 -5.25\n", "40.50000000    -5.25000000   12.345"},
    {"35.0,0.0\n", "35.00000000     0.00000000   ******"},
    {"100.0 0.0\n", "***********     0.00000000   ******"},
    // South and west edges are inside, at the bound and just beyond it.
    {"40.0 -10.0\n", "40.00000000   -10.00000000   12.345"},
    {"39.99999999 0\n", "39.99999999     0.00000000   ******"},
    {"42 -10.00000001\n", "42.00000000   -10.00000001   ******"},
    // North edge: the single bound 43.97499847412109375, below the last node row.
    {"43.975 0.0\n", "43.97500000     0.00000000   ******"},
    {"43.974998 1\n", "43.97499800     1.00000000   12.345"},
    {"43.9749985 1\n", "43.97499850     1.00000000   ******"},
    // East edge: the single bound 3.9750001430511474609375, below the last node column.
    {"41.0 3.975\n", "41.00000000     3.97500000   12.345"},
    {"41 3.97500014\n", "41.00000000     3.97500014   12.345"},
    {"41 3.97500015\n", "41.00000000     3.97500015   ******"},
    // Coordinates kept from the previous query: null values and a slash.
    {"41.5 -7.25\n", "41.50000000    -7.25000000   12.345"},
    {"40.5,,\n", "40.50000000    -7.25000000   12.345"},
    {"42.25 /\n", "42.25000000    -7.25000000   12.345"},
    {"/\n", "42.25000000    -7.25000000   12.345"},
    // A query spread over records, blank records, text after the longitude.
    {"42.5\n\n \n-1.25\n", "42.50000000    -1.25000000   12.345"},
    {"43.25 1.125 extra text, 7\n", "43.25000000     1.12500000   12.345"},
    {"\t4.2E1 , -5D0\r\n", "42.00000000    -5.00000000   12.345"},
    // The last record, without its line feed.
    {"41 2", "41.00000000     2.00000000   12.345"},
};

TEST_F(ToolRun, AnswersEachQueryInOrder) {
  write(GRID_FILE, constant_grid());
  std::string input, expected;
  for (const Case& c : ANSWERS) {
    input += c.input;
    expected += std::string(c.answer) + "\r\n";
  }
  write(QUERY_FILE, input);
  run_normally();
  EXPECT_EQ(file(ANSWER_FILE), expected);
}

TEST_F(ToolRun, ReproducesAQuadraticSurface) {
  write(GRID_FILE, grid_text(quadratic));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> lat(40.0, 43.97), lon(-10.0, 3.97);
  std::vector<std::pair<double, double>> queries = {{40.0, -10.0}, {43.97, 3.97}, {42.0, 0.0}};
  for (int n = 0; n < 300; ++n) queries.emplace_back(lat(random), lon(random));
  std::string input;
  for (auto [la, lo] : queries) input += shortest(la) + " " + shortest(lo) + "\n";
  write(QUERY_FILE, input);
  run_normally();

  std::istringstream answers(file(ANSWER_FILE).value_or(""));
  std::string line;
  std::size_t n = 0;
  for (; std::getline(answers, line) && n < queries.size(); ++n) {
    ASSERT_EQ(line.size(), ANSWER_LENGTH + 1) << line;
    auto [la, lo] = queries[n];
    EXPECT_NEAR(std::stod(line.substr(0, 11)), la, 5e-9) << line;
    EXPECT_NEAR(std::stod(line.substr(14, 12)), lo, 5e-9) << line;
    EXPECT_NEAR(std::stod(line.substr(29, 6)), quadratic(lo, la), 0.0005 + 1e-6)
        << "query " << la << " " << lo;
  }
  EXPECT_EQ(n, queries.size());
}

// The value field shows the surface value rounded to single precision, then
// to 3 decimals in 6 columns.
TEST_F(ToolRun, ValueFieldShowsTheSingleValueOrAsterisks) {
  const struct {
    double surface;
    const char* field;
  } cases[] = {
      {12.3455002, "12.345"},  // the double would show 12.346; its single is 12.34549999...
      {99.9994, "99.999"},    {99.9996, "******"}, {-9.9994, "-9.999"},
      {-9.9996, "******"},    {-0.0004, " 0.000"},
  };
  write(QUERY_FILE, "41.3 -2.7\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.surface);
    write(GRID_FILE, grid_text([&c](double, double) { return c.surface; }));
    run_normally();
    EXPECT_EQ(file(ANSWER_FILE), std::string("41.30000000    -2.70000000   ") + c.field + "\r\n");
  }
}

// ---- The grid file ----

// Blank records are passed over and records after the grid are never read,
// so these grids give the same answers as one value per record.
TEST_F(ToolRun, GridRecordsSpreadOrPaddedLoadTheSameGrid) {
  const std::string queries = "40.1 -9.9\n41.3 -2.2\n43.9 3.9\n42.0 0.0\n";
  write(GRID_FILE, grid_text(quadratic));
  write(QUERY_FILE, queries);
  run_normally();
  const auto reference = file(ANSWER_FILE);
  ASSERT_TRUE(reference.has_value());

  for (const std::string& grid : {grid_text(quadratic, 1, 2), grid_text(quadratic) + "1e300\nabc\n",
                                  grid_text(quadratic) + "\x1a\n"}) {
    fs::remove(dir_ / ANSWER_FILE);
    write(GRID_FILE, grid);
    run_normally();
    EXPECT_EQ(file(ANSWER_FILE), reference);
  }
}

TEST_F(ToolRun, GridWrittenAsRowsEndsAtTheEndOfTheFile) {
  write(GRID_FILE, grid_text(quadratic, NX));
  write(QUERY_FILE, "40.5 -5.25\n");
  expect_failure(run(), 24, "end-of-file during read", 1, GRID_FILE);
  EXPECT_FALSE(fs::exists(dir_ / ANSWER_FILE));
}

TEST_F(ToolRun, GridValueThatIsNotANumberFails) {
  write(GRID_FILE, "12.5\n12.x\n");
  write(QUERY_FILE, "40.5 -5.25\n");
  Outcome result = run();
  EXPECT_EQ(result.status, 59);
  EXPECT_TRUE(result.err.starts_with("zolvek: severe (59): ")) << result.err;
  EXPECT_TRUE(result.err.ends_with(", unit 1, file " + path(GRID_FILE).string() + "\r\n"))
      << result.err;
  EXPECT_FALSE(fs::exists(dir_ / ANSWER_FILE));
}

// ---- The answer file ----

TEST_F(ToolRun, LongerFormerAnswerFileIsCut) {
  write(GRID_FILE, constant_grid());
  write(QUERY_FILE, "40.5 -5.25\n");
  write(ANSWER_FILE, std::string(5000, 'x') + "\r\n");
  run_normally();
  EXPECT_EQ(file(ANSWER_FILE), "40.50000000    -5.25000000   12.345\r\n");
}

TEST_F(ToolRun, RunWithoutQueriesLeavesTheAnswerFileAsItWas) {
  write(GRID_FILE, constant_grid());
  for (const char* input : {"", "\n\n  \n", "40.5\n"}) {
    SCOPED_TRACE(std::string("Input.dat: \"") + input + "\"");
    write(QUERY_FILE, input);
    fs::remove(dir_ / ANSWER_FILE);
    run_normally();
    EXPECT_EQ(file(ANSWER_FILE), "");

    write(ANSWER_FILE, "former content\r\nkept\r\n");
    run_normally();
    EXPECT_EQ(file(ANSWER_FILE), "former content\r\nkept\r\n");
  }
}

TEST_F(ToolRun, QueryCutShortByTheEndOfTheFileGetsNoAnswer) {
  write(GRID_FILE, constant_grid());
  write(QUERY_FILE, "40.5 -5.25\n41.0\n");
  run_normally();
  EXPECT_EQ(file(ANSWER_FILE), "40.50000000    -5.25000000   12.345\r\n");
}

TEST_F(ToolRun, ManyAnswersAreAllWritten) {
  write(GRID_FILE, constant_grid());
  std::string input, expected;
  for (int n = 0; n < 100'000; ++n) {
    input += "41.5 -7.25\n";
    expected += "41.50000000    -7.25000000   12.345\r\n";
  }
  write(QUERY_FILE, input);
  run_normally();
  EXPECT_EQ(file(ANSWER_FILE), expected);
}

// ---- Failures ----

// The query file is opened before the answer file, which keeps its content.
TEST_F(ToolRun, MissingQueryFileLeavesAFormerAnswerFileAsItWas) {
  write(GRID_FILE, constant_grid());
  write(ANSWER_FILE, "former content\r\n");
  expect_failure(run(), 29, "file not found", 1, QUERY_FILE);
  EXPECT_EQ(file(ANSWER_FILE), "former content\r\n");
}

TEST_F(ToolRun, BadQueryValueKeepsTheAnswersBeforeIt) {
  write(GRID_FILE, constant_grid());
  write(QUERY_FILE, "40.5 -5.25\n35.0,0.0\n41.0 abc\n42.0 1.0\n");
  write(ANSWER_FILE, std::string(200, 'x'));
  Outcome result = run();
  EXPECT_EQ(result.status, 59);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("zolvek: severe (59): ")) << result.err;
  EXPECT_TRUE(result.err.ends_with(", unit 1, file " + path(QUERY_FILE).string() + "\r\n"))
      << result.err;
  EXPECT_EQ(file(ANSWER_FILE),
            zolvek::test_support::records_of(
                {"40.50000000    -5.25000000   12.345", "35.00000000     0.00000000   ******"}));
}

}  // namespace
