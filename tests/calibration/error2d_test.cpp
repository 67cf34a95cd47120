// ERROR2D: statistics of every order pair, the choice, the reports, the
// copy of the former rejections and the screening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/selection.h"
#include "fixture.h"
#include "records/write/writer.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

using namespace testing;
using storage::DATAXYZ;

// A small grid: 8 x 6 nodes 0.5 apart from 40 N, 10 W.
constexpr int NX = 8;
constexpr int NY = 6;

struct Observation {
  float lon, lat, value;
};

void store(const std::vector<Observation>& observations) {
  for (std::size_t i = 0; i < observations.size(); ++i) {
    DATAXYZ.OBSLON[i] = observations[i].lon;
    DATAXYZ.OBSLAT[i] = observations[i].lat;
    DATAXYZ.OBSVAL[i] = observations[i].value;
  }
}

// The eight records of the first report.
std::string first_report(std::string_view kx, std::string_view ky, std::string_view mean,
                         std::string_view deviation) {
  return records_of({" ", std::string(" Order in the X-direction=") + std::string(kx),
                     std::string(" Order in the Y-direction=") + std::string(ky), " ",
                     std::string(" Mean =") + std::string(mean),
                     std::string(" St. D. =") + std::string(deviation), "  ", " "});
}

std::string second_report(std::string_view deleted) {
  return records_of({" ", std::string(" Data points deleted  =") + std::string(deleted), " "});
}

class CalibrationError2dTest : public RoutineTest {
 protected:
  void zero_grid() {
    load_grid(NX, NY, 40.0, -10.0, 0.5, [](double, double) { return 0.0; });
  }

  // ERROR2D on the stored observations; returns standard output.
  std::string run(int NOBS, float TOL, int IFLAG, int KXMAX, int KYMAX) {
    StdoutCapture capture;
    ERROR2D(NX, NY, NOBS, TOL, IFLAG, KXMAX, KYMAX);
    return capture.stop();
  }
};

// On a zero surface every model value is exactly 0 whatever the orders, so
// the residuals are the observations negated and every pair ties: the last
// pair visited wins.
TEST_F(CalibrationError2dTest, ReportsAndScreensOnAZeroSurface) {
  zero_grid();
  store({{-9.0f, 41.0f, 1.0f}, {-8.0f, 41.5f, 2.0f}, {-7.5f, 40.5f, 3.0f}, {-9.5f, 42.0f, 4.0f}});
  write_file("valores_malos.dat", "former content, longer than what replaces it\r\n");
  std::string out = run(4, 2.5f, 0, 3, 2);
  EXPECT_EQ(out,
            first_report("           3", "           2", "  -2.500000    ", "   1.118034    ") +
                second_report("           2"));
  EXPECT_EQ(read_file("valores.dat"),
            singles({-9.0f, 41.0f, 1.0f}) + singles({-8.0f, 41.5f, 2.0f}));
  EXPECT_EQ(read_file("valores_malos.dat"),
            singles({-7.5f, 40.5f, 3.0f, 0.0f}) + singles({-9.5f, 42.0f, 4.0f, 0.0f}));
}

// Mean: the running sum rounded to single after each addition, divided by
// NOBS; deviation: around the unrounded mean, divided by NOBS.
TEST_F(CalibrationError2dTest, StatisticsFollowTheMixedPrecisionRules) {
  zero_grid();
  const float third = 1.0f / 3.0f;
  struct Case {
    std::vector<float> values;
    std::string mean, deviation;
  } cases[] = {
      {{1.0f, 2.0f, 3.0f, 4.0f}, "  -2.500000    ", "   1.118034    "},  // not 1.290994
      // -16777216 - 1 rounds back to -16777216 at each step: not -4194304.75.
      {{16777216.0f, 1.0f, 1.0f, 1.0f}, "  -4194304.    ", "   7264747.    "},
      // The sum rounds to -1; the deviation is taken around -1/3, not around -third.
      {{third, third, third}, " -0.3333333    ", "  9.9341078E-09"},
      {{third}, " -0.3333333    ", "  0.0000000E+00"},
  };
  for (const Case& c : cases) {
    std::vector<Observation> observations;
    for (float v : c.values) observations.push_back({-9.0f, 41.0f, v});
    store(observations);
    std::string out = run(static_cast<int>(c.values.size()), 1e30f, 0, 2, 2);
    std::string expected = first_report("           2", "           2", c.mean, c.deviation);
    EXPECT_EQ(out.substr(0, expected.size()), expected) << "first value " << c.values[0];
  }
}

TEST_F(CalibrationError2dTest, ChoiceTakesTheLastOfTiedSmallestDeviationsAndNeverANaN) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    std::vector<std::vector<float>> table;  // rows KX = 2.., columns KY = 2..
    int KXMAX, KYMAX, kx, ky;
  } cases[] = {
      {{{1.0f, 0.5f}, {0.5f, 1.0f}}, 3, 3, 3, 2},   // RESSTD(2,3) = RESSTD(3,2)
      {{{0.5f, 0.5f}, {0.5f, 0.5f}}, 3, 3, 3, 3},   // all equal
      {{{0.25f, 0.5f}, {0.5f, 1.0f}}, 3, 3, 2, 2},  // the first alone
      {{{nan, 2.0f}, {nan, nan}}, 3, 3, 2, 3},      // NaN never chosen
      {{{0.0f, nan}, {1e38f, nan}}, 3, 3, 2, 2},    // nor after a smaller one
      {{{nan, nan}, {nan, inf}}, 3, 3, 7, 9},       // none: the pair stays
      {{{1.0f, 0.5f}, {0.5f, 1.0f}}, 2, 3, 2, 3},   // only the pairs up to the maxima
      {{{1.0f, 0.5f}, {0.5f, 1.0f}}, 1, 3, 7, 9},  {{{1.0f, 0.5f}, {0.5f, 1.0f}}, 3, 1, 7, 9},
  };
  for (const Case& c : cases) {
    OrderTable RESSTD{};
    for (std::size_t i = 0; i < c.table.size(); ++i) {
      for (std::size_t j = 0; j < c.table[i].size(); ++j) RESSTD[i + 1][j + 1] = c.table[i][j];
    }
    int KXBEST = 7, KYBEST = 9;
    choose_pair(RESSTD, c.KXMAX, c.KYMAX, KXBEST, KYBEST);
    EXPECT_EQ(KXBEST, c.kx) << c.KXMAX << " " << c.KYMAX << " " << c.table[0][0];
    EXPECT_EQ(KYBEST, c.ky) << c.KXMAX << " " << c.KYMAX << " " << c.table[0][0];
  }
}

// Longitude is x and latitude y: on the surface 2 lon + lat, which the
// order-2 model reproduces, each observation's model value is known.
TEST_F(CalibrationError2dTest, ScreensAgainstTheModelAtLongitudeAndLatitude) {
  load_grid(NX, NY, 40.0, -10.0, 0.5, [](double lon, double lat) { return 2.0 * lon + lat; });
  store({{-9.25f, 40.75f, 22.25f}, {-7.75f, 41.25f, 0.0f}, {-6.75f, 42.25f, 28.75f}});
  std::string out = run(3, 1e-3f, 0, 2, 2);
  std::string orders = records_of(
      {" ", " Order in the X-direction=           2", " Order in the Y-direction=           2"});
  EXPECT_EQ(out.substr(0, orders.size()), orders);
  EXPECT_EQ(read_file("valores.dat"),
            singles({-9.25f, 40.75f, 22.25f}) + singles({-6.75f, 42.25f, 28.75f}));
  EXPECT_EQ(read_file("valores_malos.dat"), singles({-7.75f, 41.25f, 0.0f, 25.75f}));
}

// A residual equal to TOL is deleted; with TOL <= 0 everything is, and
// valores.dat receives only the copied records.
TEST_F(CalibrationError2dTest, ResidualEqualToTheToleranceIsDeleted) {
  zero_grid();
  const float below = std::nextafter(0.5f, 0.0f);
  store({{-9.0f, 41.0f, 0.5f}, {-9.0f, 41.0f, below}, {-9.0f, 41.0f, -0.5f}});
  std::string out = run(3, 0.5f, 0, 2, 2);
  EXPECT_EQ(out.substr(out.size() - second_report("           2").size()),
            second_report("           2"));
  EXPECT_EQ(read_file("valores.dat"), singles({-9.0f, 41.0f, below}));

  write_file("valores_malos.dat", "1 2 3 4\n");
  run(3, 0.0f, 1, 2, 2);
  EXPECT_EQ(read_file("valores.dat"), singles({1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(read_file("valores_malos.dat"), singles({-9.0f, 41.0f, 0.5f, 0.0f}) +
                                                singles({-9.0f, 41.0f, below, 0.0f}) +
                                                singles({-9.0f, 41.0f, -0.5f, 0.0f}));
}

// Only the first three numbers of each record are copied; a number that a
// read does not receive repeats the previous record's. With nothing deleted
// valores_malos.dat keeps what was just copied.
TEST_F(CalibrationError2dTest, CopiesTheFormerRejectionsWhenTheFlagIsOne) {
  zero_grid();
  store({{-9.0f, 41.0f, 0.25f}});
  const std::string former = "1.0 2.0 3.0 4.0\n5.0,,6.0\n7.0 /\n\n8.0 9.0\n10.0\n";
  write_file("valores_malos.dat", former);
  run(1, 1.0f, 1, 2, 2);
  EXPECT_EQ(read_file("valores.dat"), singles({1.0f, 2.0f, 3.0f}) + singles({5.0f, 2.0f, 6.0f}) +
                                          singles({7.0f, 2.0f, 6.0f}) +
                                          singles({8.0f, 9.0f, 10.0f}) +
                                          singles({-9.0f, 41.0f, 0.25f}));
  EXPECT_EQ(read_file("valores_malos.dat"), former);

  // The kept numbers carry over to the next call's copy.
  write_file("valores_malos.dat", ",,11.0\n");
  run(1, 1.0f, 1, 2, 2);
  EXPECT_EQ(read_file("valores.dat"),
            singles({8.0f, 9.0f, 11.0f}) + singles({-9.0f, 41.0f, 0.25f}));
}

TEST_F(CalibrationError2dTest, OtherFlagsNeitherReadNorCopy) {
  zero_grid();
  store({{-9.0f, 41.0f, 0.25f}});
  for (int IFLAG : {0, 2, -1}) {
    std::filesystem::remove("valores_malos.dat");
    run(1, 1.0f, IFLAG, 2, 2);
    EXPECT_EQ(read_file("valores.dat"), singles({-9.0f, 41.0f, 0.25f})) << IFLAG;
    EXPECT_EQ(read_file("valores_malos.dat"), "") << IFLAG;
  }
}

TEST_F(CalibrationError2dTest, MissingRejectedFileFailsAfterTheFirstReport) {
  zero_grid();
  store({{-9.0f, 41.0f, 1.0f}});
  std::string out;
  records::Ending ending = run_until_end([&] {
    StdoutCapture capture;
    try {
      ERROR2D(NX, NY, 1, 0.5f, 1, 2, 2);
    } catch (...) {
      out = capture.stop();
      throw;
    }
  });
  EXPECT_EQ(ending.status, records::failure_status(29));
  EXPECT_EQ(ending.line, failure_line(29, "file not found", 2, dir_.path() / "valores_malos.dat"));
  EXPECT_EQ(out,
            first_report("           2", "           2", "  -1.000000    ", "  0.0000000E+00"));
  EXPECT_EQ(read_file("valores.dat"), "");
}

// With no observation every deviation is 0 / 0: no pair is chosen and the
// pair of the previous call stays, its statistics now NaN.
TEST_F(CalibrationError2dTest, NoObservationKeepsThePreviousPair) {
  zero_grid();
  store({{-9.0f, 41.0f, 1.0f}});
  run(1, 0.5f, 0, 3, 2);
  std::string out = run(0, 0.5f, 0, 3, 3);
  EXPECT_EQ(out,
            first_report("           3", "           2", " NaN           ", " NaN           ") +
                second_report("           0"));
}

TEST_F(CalibrationError2dTest, LimitsOfTheStorageStopTheRunBeforeAnything) {
  zero_grid();
  struct Case {
    int NOBS, KXMAX, KYMAX;
    std::string line;
  } cases[] = {
      {MAX_OBSERVATIONS + 1, 2, 2,
       "zolvek: limit exceeded: NOBS = 250001 is above the 250000 observations of the "
       "observation storage"},
      {1, 11, 2,
       "zolvek: limit exceeded: KXMAX = 11 is above the highest order 10 that the residual "
       "tables hold"},
      {1, 2, 11,
       "zolvek: limit exceeded: KYMAX = 11 is above the highest order 10 that the residual "
       "tables hold"},
  };
  for (const Case& c : cases) {
    StdoutCapture capture;
    records::Ending ending =
        run_until_end([&] { ERROR2D(NX, NY, c.NOBS, 0.5f, 0, c.KXMAX, c.KYMAX); });
    EXPECT_EQ(ending.status, LIMIT_STATUS);
    EXPECT_EQ(ending.line, c.line);
    EXPECT_EQ(capture.stop(), "");
    EXPECT_FALSE(file_exists("valores.dat"));
  }
}

// In a fresh process no pair has been chosen yet: the first report shows NaN
// instead of reading the tables, then the refit's knot rule refuses order 0.
TEST_F(CalibrationError2dTest, FirstCallWithoutAPairReportsNaNAndEndsInTheRefit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int KXMAX : {3, 1}) {
    EXPECT_EXIT(
        {
          zero_grid();
          store({{-9.0f, 41.0f, 1.0f}});
          const int NOBS = KXMAX == 3 ? 0 : 1;
          records::Ending ending{};
          std::string out;
          {
            StdoutCapture capture;
            ending = run_until_end([&] { ERROR2D(NX, NY, NOBS, 0.5f, 0, KXMAX, 2); });
            out = capture.stop();
          }
          std::string expected =
              first_report("           0", "           0", " NaN           ", " NaN           ");
          bool ok = ending.status == 1 && out.starts_with(expected) &&
                    out.find("TERMINAL ERROR 1 from DBSNAK") != std::string::npos;
          std::fprintf(stderr, "status %d, output:\n%s", ending.status, out.c_str());
          end_child(dir_, ok);
        },
        ::testing::ExitedWithCode(0), "")
        << "KXMAX = " << KXMAX;
  }
}

// The copy's kept numbers are 0 before the first copy of the run.
TEST_F(CalibrationError2dTest, FirstCopyOfTheRunStartsFromZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zero_grid();
        store({{-9.0f, 41.0f, 0.25f}});
        write_file("valores_malos.dat", ",5.0 /\n");
        run(1, 1.0f, 1, 2, 2);
        std::string copied = read_file("valores.dat");
        std::fprintf(stderr, "%s", copied.c_str());
        end_child(dir_, copied == singles({0.0f, 5.0f, 0.0f}) + singles({-9.0f, 41.0f, 0.25f}));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zolvek::calibration
