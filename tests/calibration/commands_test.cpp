// The commands zolvek-calibrate and zolvek-matrix, run as processes in
// temporary directories.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fixture.h"
#include "records/write/writer.h"
#include "support/child.h"
#include "support/folder.h"
#include "support/gtx.h"

namespace zolvek::calibration {
namespace {

using namespace testing;
namespace fs = std::filesystem;

using zolvek::test_support::Outcome;

// Runs the program with the arguments in the current working directory;
// standard output and error are kept outside it.
Outcome run_command(const char* program, const std::vector<std::string>& args) {
  // The streams get a folder of their own because several tests compare the listing of the working
  // directory before and after a run, and capture files there would show up as files the program
  // made.
  const zolvek::test_support::Folder streams("zolvek-cmd");
  // The program's path goes first as argv[0], so the command sees args from position 1 on, as it
  // would from a shell.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return zolvek::test_support::run_child({.argv = argv, .captures = streams.path()});
}

Outcome calibrate(const std::vector<std::string>& args) {
  return run_command(CALIBRATE_COMMAND, args);
}
Outcome matrix(const std::vector<std::string>& args) {
  return run_command(MATRIX_COMMAND, args);
}

// A set makes the comparison independent of the order in which the iterator returns entries, which
// is unspecified. It shows names that appear or vanish but not changed contents, so a test that
// needs the latter also reads the files.
std::set<std::string> directory_listing() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
  return names;
}

// The tool's 560 x 160 grid, all zeros: every model is exactly 0.
void write_zero_grid() {
  // One value per line, 560 * 160 = 89,600 lines, matches the layout that write_tool_grid uses
  // with real values.
  std::string text;
  for (int k = 0; k < 560 * 160; ++k) text += "0\n";
  write_file("ZOLVEK.dat", text);
}

class CalibrationCommandTest : public ::testing::Test {
 protected:
  // Tests write files under relative names and expect messages that name dir_.path(), so this
  // directory has to be the current one while a test body runs.
  TempDir dir_;
};

// The input files are there under the names the commands would use, so a run that went past its
// argument check would find something to read or overwrite.
TEST_F(CalibrationCommandTest, BadArgumentsGiveAUsageLineBeforeAnyFileIsTouched) {
  write_file("ZOLVEK.dat", "0\n");
  write_file("obs.dat", "-5 41 1\n");
  write_file("matrix.dat", "1 2\n");
  const std::set<std::string> before = directory_listing();
  // The other three arguments in the case that uses this name are acceptable, so its 101
  // characters are what has to bring the usage line.
  const std::string long_name(101, 'a');
  // Each row breaks a call in one way: too few or too many arguments, a tolerance that is no
  // number or is NaN, an order with a fraction, in words or too big for a 32-bit int, and a matrix
  // size in words or with an exponent.
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {CALIBRATE_COMMAND, {}},
      {CALIBRATE_COMMAND, {"obs.dat", "0.5", "2"}},
      {CALIBRATE_COMMAND, {"obs.dat", "0.5", "2", "2", "2"}},
      {CALIBRATE_COMMAND, {"obs.dat", "abc", "2", "2"}},
      {CALIBRATE_COMMAND, {"obs.dat", "nan", "2", "2"}},
      {CALIBRATE_COMMAND, {"obs.dat", "0.5", "2.5", "2"}},
      {CALIBRATE_COMMAND, {"obs.dat", "0.5", "2", "three"}},
      {CALIBRATE_COMMAND, {"obs.dat", "0.5", "2", "99999999999"}},
      {CALIBRATE_COMMAND, {long_name, "0.5", "2", "2"}},
      {MATRIX_COMMAND, {}},
      {MATRIX_COMMAND, {"1"}},
      {MATRIX_COMMAND, {"1", "1", "1"}},
      {MATRIX_COMMAND, {"one", "1"}},
      {MATRIX_COMMAND, {"1", "1e3"}},
  };
  for (const Case& c : cases) {
    Outcome result = run_command(c.program, c.args);
    // The message is expected to use the program's bare file name, without its directory, both as
    // prefix and in the usage text.
    const std::string name = fs::path(c.program).filename();
    const std::string synopsis = name == "zolvek-matrix" ? "NCOL NROW" : "OBSFILE TOL KXMAX KYMAX";
    std::string args;
    for (const std::string& a : c.args) {
      args += ' ';
      // At most 20 characters of each argument go into the failure text, which keeps the
      // 101-character name from flooding it.
      args.append(a, 0, 20);
    }
    EXPECT_EQ(result.status, 2) << name << args;
    EXPECT_TRUE(result.err.starts_with(name + ": ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("; usage: " + name + " " + synopsis + "\r\n")) << result.err;
    // The first line feed must also be the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.out, "") << name << args;
    EXPECT_EQ(directory_listing(), before) << name << args;
  }
  // The listings in the loop compare names only; reading the two files back shows that their
  // contents were not rewritten either.
  EXPECT_EQ(read_file("ZOLVEK.dat"), "0\n");
  EXPECT_EQ(read_file("matrix.dat"), "1 2\n");
}

TEST_F(CalibrationCommandTest, OrdersAboveTheTablesAreRefusedBeforeAnyFileIsTouched) {
  write_file("obs.dat", "-5 41 1\n");
  // One order is above 10 in each case while the other is a valid 2, so the message has to name
  // the right one. The first tuple fixes the element type and the second brace list converts to
  // it.
  for (auto [kx, ky, name] : {std::tuple{"11", "2", "KXMAX = 11"}, {"2", "12", "KYMAX = 12"}}) {
    Outcome result = calibrate({"obs.dat", "0.5", kx, ky});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, std::string("zolvek: limit exceeded: ") + name +
                              " is above the highest order 10 that the residual tables hold\r\n");
    // No ZOLVEK.dat exists here, so getting the limit message rather than one about a missing grid
    // also shows that the orders are checked before the grid is looked for.
    EXPECT_EQ(directory_listing(), std::set<std::string>{"obs.dat"});
  }
}

// The first record's missing latitude is 0 before any read of the run, so
// that observation lies outside the window.
TEST_F(CalibrationCommandTest, CalibratesOnTheToolsGrid) {
  write_zero_grid();
  // Commas and blanks both separate numbers. Records one and four fall outside the window, two and
  // three inside, hence 4 points in the file and 2 in the window.
  write_file("obs.dat", "-5.0,,1.0\n-5.0 41.0 1.0\n-4.0 42.0 3.0\n20 50 2\n");
  // The sign in "+2" checks that an order may be written with a leading plus.
  Outcome result = calibrate({"obs.dat", "2", "2", "+2"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The bounds follow from the grid: 40 + 159 * 0.025 = 43.975 and -10 + 559 * 0.025 = 3.975.
  // Against a zero model the values 1 and 3 leave -1 and -3, so the mean is -2 and the deviation,
  // dividing by n = 2, is 1. With tolerance 2 only the observation of value 3 is deleted.
  EXPECT_EQ(result.out, records_of({
                            "  ",
                            " Data points in file =           4",
                            "  ",
                            " Data window (lat. N):   40.00000       43.97500    ",
                            " Data window (long. E):  -10.00000       3.975000    ",
                            "  ",
                            " ... data points in this window =           2",
                            " ",
                            " Order in the X-direction=           2",
                            " Order in the Y-direction=           2",
                            " ",
                            " Mean =  -2.000000    ",
                            " St. D. =   1.000000    ",
                            "  ",
                            " ",
                            " ",
                            " Data points deleted  =           1",
                            " ",
                        }));
  // The two observations outside the window come first, then the one that passed the tolerance.
  EXPECT_EQ(read_file("valores.dat"), singles({-5.0f, 0.0f, 1.0f}) + singles({20.0f, 50.0f, 2.0f}) +
                                          singles({-5.0f, 41.0f, 1.0f}));
  // The file now holds only the observation deleted by the tolerance, with a fourth number that
  // the window's rejections lack; it is 0, as the zero model gives.
  EXPECT_EQ(read_file("valores_malos.dat"), singles({-4.0f, 42.0f, 3.0f, 0.0f}));
}

// No pair is chosen: the report shows NaN, and the refit's knot rule ends
// the run with the spline engine's status before valores.dat is opened.
TEST_F(CalibrationCommandTest, NoPairChosenReportsNaNAndEndsInTheRefit) {
  write_zero_grid();
  write_file("empty.dat", "");
  write_file("obs.dat", "-5.0 41.0 1.0\n");
  // The first case has no observations at all; the second has one, but a KXMAX of 1 leaves no
  // order to try. Both must end alike.
  for (auto [file, kxmax] : {std::pair{"empty.dat", "2"}, {"obs.dat", "1"}}) {
    Outcome result = calibrate({file, "0.5", kxmax, "2"});
    EXPECT_EQ(result.status, 1) << file;
    const std::string report = records_of(
        {" ", " Order in the X-direction=           0", " Order in the Y-direction=           0",
         " ", " Mean = NaN           ", " St. D. = NaN           ", "  ", " "});
    // The report is searched for inside the output because the window lines come before it and the
    // spline engine's message after it.
    EXPECT_NE(result.out.find(report), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("TERMINAL ERROR 1 from DBSNAK"), std::string::npos) << result.out;
    EXPECT_FALSE(file_exists("valores.dat"));
  }
}

TEST_F(CalibrationCommandTest, MoreObservationsInsideTheWindowThanTheStorageHoldsStopTheRun) {
  write_zero_grid();
  std::string text = "20 50 1\n";
  // The bound is inclusive, so 250,001 records lie inside the window, one more than fits.
  for (int i = 0; i <= 250'000; ++i) text += "-5 41 1\n";
  write_file("many.dat", text);
  Outcome result = calibrate({"many.dat", "0.5", "2", "2"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            "zolvek: limit exceeded: more than 250000 observations lie inside the data window, "
            "file " +
                (dir_.path() / "many.dat").string() + "\r\n");
  // The record outside the window comes first in the input and is on disk although the run stopped
  // later.
  EXPECT_EQ(read_file("valores_malos.dat"), singles({20.0f, 50.0f, 1.0f}));
}

class CalibrationThreadsTest : public CalibrationCommandTest {
 protected:
  // The variable lives in the test process and its children inherit it. Left set, for example to
  // the empty string of the last case below, it would make later calibrate runs end with status 2.
  void TearDown() override { ::unsetenv("ZOLVEK_THREADS"); }

  // The run, with the files it writes.
  Outcome calibrate_on(const char* threads, const std::vector<std::string>& args) {
    ::setenv("ZOLVEK_THREADS", threads, 1);
    // Old outputs are removed first, so that a file the run does not write is recorded as absent
    // instead of being taken over from the run before.
    fs::remove("valores.dat");
    fs::remove("valores_malos.dat");
    Outcome outcome = calibrate(args);
    outcome.files = zolvek::test_support::keep(".", {"valores.dat", "valores_malos.dat"});
    return outcome;
  }
};

// The tool's grid with f at every node, in the shortest exact form.
void write_tool_grid(double (*f)(int i, int j)) {
  // Longitude index i runs fastest: the 560 values of one latitude row are written before j moves
  // on.
  std::string text;
  char number[32];
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i) {
      // The shortest form reads back as the same double, so the program works on exactly f(i, j).
      // to_chars writes no terminating zero, hence the append up to the returned end pointer.
      text.append(number, std::to_chars(number, number + sizeof number, f(i, j)).ptr);
      text += '\n';
    }
  }
  write_file("ZOLVEK.dat", text);
}

// Observations on the grid's surface with noise, a few outside the window.
void write_observations(double (*f)(int i, int j)) {
  // The fixed seed gives the same observations on each call, so a difference between two runs
  // cannot come from the input.
  std::mt19937 random(11);
  // The ranges start 0.2 west and 0.1 south of the window's corner at -10 and 40 but stop short of
  // its upper bounds, so the rejected points lie on the west and south sides.
  std::uniform_real_distribution<double> lon(-10.2, 3.9), lat(39.9, 43.9);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::string text;
  char line[96];
  for (int k = 0; k < 3000; ++k) {
    // Two declarators are evaluated in order, so the longitude is always drawn before the
    // latitude; as arguments of one call their order would be open.
    const double x = lon(random), y = lat(random);
    // The casts cut to a node index: x = -9.99 gives 0.4 and so node 0. Points outside give
    // indices down to about -8, so f must accept negative ones.
    const double value =
        f(static_cast<int>((x + 10.0) / 0.025), static_cast<int>((y - 40.0) / 0.025));
    std::snprintf(line, sizeof line, "%.5f %.5f %.4f\n", x, y, value + noise(random));
    text += line;
  }
  write_file("obs.dat", text);
}

double smooth_node(int i, int j) {
  return 20.0 + 3.0 * std::sin(0.02 * i) * std::cos(0.05 * j);
}
// Values near the largest double, alternating along the longitude: the fits
// of order 4 and up in that direction overflow and warn, and no deviation is
// a number, so the refit ends the run.
double overflowing_node(int i, int) {
  // Neighbours differ by 1e308, which a double still holds, but a second difference reaches 2e308,
  // above the largest double of about 1.8e308.
  return i % 2 == 0 ? 5e307 : -5e307;
}

// The single-thread run is the reference, and the others must match it in status, both streams and
// both files. The second case adds a run that warns and fails, where the order of messages could
// differ between threads.
TEST_F(CalibrationThreadsTest, EveryThreadCountGivesTheSequentialBytes) {
  struct Case {
    double (*grid)(int, int);
    const char* KXMAX;
    const char* KYMAX;
    int status;
  } cases[] = {{smooth_node, "4", "5", 0}, {overflowing_node, "5", "3", 1}};
  for (const Case& c : cases) {
    write_tool_grid(c.grid);
    // The observations follow the smooth surface in both cases; only the grid overflows.
    write_observations(smooth_node);
    const std::vector<std::string> args{"obs.dat", "0.08", c.KXMAX, c.KYMAX};
    const Outcome one = calibrate_on("1", args);
    EXPECT_EQ(one.status, c.status);
    // The warning must appear in the overflowing case and not in the smooth one, which shows that
    // the second case really exercises the reports.
    EXPECT_EQ(one.out.find("WARNING  ERROR 2 from DBS2IN") != std::string::npos, c.status != 0);
    // 16 threads are more than the 12 pairs of orders 2 to 4 by 2 to 5 in the first case, so some
    // have no pair to work on.
    for (const char* threads : {"2", "5", "16"}) {
      const Outcome many = calibrate_on(threads, args);
      EXPECT_EQ(many.status, one.status) << threads;
      EXPECT_EQ(many.out, one.out) << threads;
      EXPECT_EQ(many.err, one.err) << threads;
      // The entries are optional contents, so two runs that both left valores.dat unwritten
      // compare equal.
      EXPECT_EQ(many.files.at("valores.dat"), one.files.at("valores.dat")) << threads;
      EXPECT_EQ(many.files.at("valores_malos.dat"), one.files.at("valores_malos.dat")) << threads;
    }
  }
}

TEST_F(CalibrationThreadsTest, AThreadCountThatIsNotAWholeNumberFromOneTo1024StopsFirst) {
  write_file("obs.dat", "-5 41 1\n");
  // 0 and 1025 sit just outside the range. The empty string counts as a setting and is refused,
  // unlike an unset variable, with which the other tests run.
  for (const char* setting : {"0", "1025", "x", ""}) {
    ::setenv("ZOLVEK_THREADS", setting, 1);
    Outcome result = calibrate({"obs.dat", "0.5", "3", "3"});
    EXPECT_EQ(result.status, 2) << "[" << setting << "]";
    EXPECT_EQ(result.err, "zolvek: ZOLVEK_THREADS must be a whole number from 1 to 1024\r\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(directory_listing(), std::set<std::string>{"obs.dat"});
  }
}

// The first row's null value is 0 before any row of the run.
TEST_F(CalibrationCommandTest, ConvertsAMatrix) {
  // The third number of each row lies beyond the two columns asked for and must be ignored.
  write_file("matrix.dat", "1.5,,9\n3.5 4.5 9\n");
  Outcome result = matrix({"2", "2"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file("grid.dat"),
            records_of({"   1.50000000000000     ", "  0.000000000000000E+000",
                        "   3.50000000000000     ", "   4.50000000000000     "}));

  // A third row is asked of a file that has two, so the read meets the end of the file.
  Outcome short_file = matrix({"2", "3"});
  EXPECT_EQ(short_file.status, 24);
  EXPECT_EQ(short_file.err,
            failure_record(24, "end-of-file during read", 1, dir_.path() / "matrix.dat"));
  // Each record is 24 characters plus carriage return and line feed, so four values, or two full
  // rows, take 104 bytes.
  EXPECT_EQ(read_file("grid.dat").size(), 4u * 26u);

  Outcome too_wide = matrix({"571", "1"});
  EXPECT_EQ(too_wide.status, 3);
  EXPECT_TRUE(too_wide.err.starts_with("zolvek: limit exceeded: NCOL = 571 is above 570"));
}

// 12 columns by 8 rows from 40 N, 10 E, 0.5 degrees apart in latitude and
// 0.25 in longitude, of curved values exact in single precision.
constexpr test_support::GtxGeometry MODEL{40.0, 10.0, 0.5, 0.25, 8, 12};

std::vector<float> model_values() {
  std::vector<float> values;
  // 8 * 12 = 96 values in one flat order, which the binary model and the text grid both use.
  for (int k = 0; k < MODEL.rows * MODEL.columns; ++k) {
    values.push_back(static_cast<float>(5.0 * std::sin(0.37 * k) + 0.01 * k));
  }
  return values;
}

TEST_F(CalibrationCommandTest, AModelFileScreensAsItsValuesAsATextGrid) {
  const std::vector<float> values = model_values();
  test_support::write_gtx("model", MODEL, values);
  std::string text;
  for (const float value : values) {
    char number[32];
    // The float is widened before it is printed, so the text reads back as the very double that
    // the binary value becomes. Printed as a float, 0.1f would give "0.1", while its value as a
    // double is 0.10000000149011612.
    text.append(number, std::to_chars(number, number + sizeof number, double{value}).ptr) += "\n";
  }
  write_file("grid.txt", text);
  // Inside the window but the first and the last few, off the surface by 0 to 0.9.
  std::string observations = "9.0 41.0 1.0\n";
  // The window ends at 40 + 7 * 0.5 = 43.5. For k = 33 the latitude is 43.5, on the edge and so
  // outside, and k = 33 to 39 are rejected along with the first record.
  for (int k = 0; k < 40; ++k) {
    const double lon = 10.1 + 0.06 * k, lat = 40.2 + 0.1 * k;
    observations +=
        std::to_string(lon) + " " + std::to_string(lat) + " " + std::to_string(0.0225 * k) + "\n";
  }
  write_file("obs.dat", observations);
  const Outcome from_model = calibrate({"-g", "model", "obs.dat", "0.5", "3", "3"});
  ASSERT_EQ(from_model.status, 0) << from_model.err;
  // The outputs are taken into memory before they are removed, because the second run writes under
  // the same names.
  const auto model_files = keep(".", {"valores.dat", "valores_malos.dat"});
  fs::remove("valores.dat");
  fs::remove("valores_malos.dat");
  // A text grid carries no geometry, so it is given here as columns, rows, first latitude, first
  // longitude, latitude step and longitude step, the same numbers as MODEL.
  const Outcome from_text = calibrate(
      {"--grid", "grid.txt", "--geometry", "12,8,40,10,0.5,0.25", "obs.dat", "0.5", "3", "3"});
  ASSERT_EQ(from_text.status, 0) << from_text.err;
  EXPECT_EQ(from_model.out, from_text.out);
  EXPECT_EQ(model_files, keep(".", {"valores.dat", "valores_malos.dat"}));
  EXPECT_NE(from_model.out.find("Data window (lat. N):   40.00000       43.50000"),
            std::string::npos)
      << from_model.out;
  // The observation west of the window is left out first.
  EXPECT_TRUE(model_files.at("valores.dat")->starts_with("   9.000000       41.00000"));
}

TEST_F(CalibrationCommandTest, AModelOfTooFewNodesForTheOrdersIsRefused) {
  test_support::write_gtx("model", MODEL, model_values());
  write_file("obs.dat", "10.5 41.0 1.0\n");
  const Outcome run = calibrate({"-g", "model", "obs.dat", "0.5", "3", "11"});
  EXPECT_EQ(run.status, 3);  // the order limit, before the grid is read
  // Order 10 passes the table limit, so the run goes on to the model, whose 8 rows are too few for
  // it.
  const Outcome few = calibrate({"-g", "model", "obs.dat", "0.5", "3", "10"});
  // A process's exit status keeps only the low eight bits, hence the mask.
  EXPECT_EQ(few.status, records::failure_status(64) & 0xFF);
  EXPECT_EQ(few.err, failure_record(64,
                                    "input conversion error, only 8 rows, fewer than the order "
                                    "10 along latitude",
                                    1, fs::absolute("model")));
  EXPECT_FALSE(file_exists("valores_malos.dat"));
}

}  // namespace
}  // namespace zolvek::calibration
