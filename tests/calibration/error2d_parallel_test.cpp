// ERROR2D on several threads against ERROR2D on one: standard output, both
// files and the end of the run byte for byte, on generated observations and
// on grids and observations for which the spline engine reports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration.h"
#include "fixture.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

using namespace testing;
using storage::DATAXYZ;

constexpr double LAT0 = 40.0;
constexpr double LON0 = -10.0;
constexpr double STEP = 0.5;

struct Case {
  const char* name;
  int NX, NY;
  double (*grid)(double lon, double lat);
  int NOBS;
  float outside_lon;  // the longitude of the first observation, when not NaN
  float TOL;
  int IFLAG;
  int KXMAX, KYMAX;
  const char* report;  // a report that the sequential run prints, or ""
  bool ends;           // whether the run ends
};

double smooth(double lon, double lat) {
  return 10.0 + std::sin(0.7 * lon) * std::cos(1.3 * lat) + 0.05 * lon * lat;
}
// Values near the largest double, alternating along the last column: the
// fits of order 4 and up in the latitude overflow ("iterative refinement
// failed") while the others stay finite; the observations are further west.
double huge_column(double lon, double lat) {
  const double last_lon = LON0 + 19 * STEP;
  if (lon < last_lon - 0.25) return smooth(lon, lat);
  return std::fmod(std::round((lat - LAT0) / STEP), 2.0) == 0.0 ? 5e307 : -5e307;
}

const float NONE = std::nanf("");

const Case CASES[] = {
    {"no report", 20, 16, smooth, 700, NONE, 0.05f, 0, 7, 6, "", false},
    {"former rejections copied", 20, 16, smooth, 300, NONE, 0.02f, 1, 4, 5, "", false},
    // Orders beyond the nodes: the knot rule's TERMINAL report in pair (2, 7)
    // or (9, 2) ends the run after the pairs before it.
    {"terminal report in a late pair", 8, 6, smooth, 50, NONE, 0.1f, 0, 4, 10,
     "TERMINAL ERROR 2 from DBSNAK", true},
    {"terminal report after many pairs", 8, 6, smooth, 50, NONE, 0.1f, 0, 10, 3,
     "TERMINAL ERROR 2 from DBSNAK", true},
    // Outside the domain: every evaluation of that point warns, in every pair.
    {"warnings in every pair", 20, 16, smooth, 40, -11.0f, 0.1f, 0, 4, 4,
     "WARNING  ERROR 1 from DBS2VL", false},
    // Pairs (2, 4), (3, 4), ... warn; (3, 2) and (3, 3) between them do not.
    {"warnings from the third pair on", 20, 16, huge_column, 200, NONE, 0.1f, 0, 5, 4,
     "WARNING  ERROR 2 from DBS2IN", false},
    // No pair chosen: the refit meets order 0 in a fresh process, here the
    // pair of the call before.
    {"no observation", 20, 16, smooth, 0, NONE, 0.1f, 0, 3, 3, "", false},
};

// Observations inside the case's grid west of its last two columns, from a
// generator seeded the same way for every run.
void store_observations(const Case& c) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> lon(static_cast<float>(LON0),
                                            static_cast<float>(LON0 + (c.NX - 3) * STEP));
  std::uniform_real_distribution<float> lat(static_cast<float>(LAT0),
                                            static_cast<float>(LAT0 + (c.NY - 1) * STEP));
  std::normal_distribution<float> noise(0.0f, 0.03f);
  for (int i = 0; i < c.NOBS; ++i) {
    DATAXYZ.OBSLON[i] = lon(random);
    DATAXYZ.OBSLAT[i] = lat(random);
    DATAXYZ.OBSVAL[i] =
        static_cast<float>(c.grid(DATAXYZ.OBSLON[i], DATAXYZ.OBSLAT[i])) + noise(random);
  }
  if (c.NOBS > 0 && !std::isnan(c.outside_lon)) DATAXYZ.OBSLON[0] = c.outside_lon;
}

class CalibrationError2dThreadsTest : public RoutineTest {
 protected:
  // What one call hands to the next (the chosen pair and its statistics),
  // the same before every run.
  Screening reset() {
    grid_ = load_grid(8, 6, LAT0, LON0, STEP, [](double, double) { return 0.0; });
    DATAXYZ.OBSLON[0] = -9.0f;
    DATAXYZ.OBSLAT[0] = 41.0f;
    DATAXYZ.OBSVAL[0] = 1.0f;
    StdoutCapture capture;
    return ERROR2D(grid_, 1, 0.5f, 0, 3, 3, 1);
  }

  Outcome run(const Case& c, int threads) {
    const Screening former = reset();
    grid_ = load_grid(c.NX, c.NY, LAT0, LON0, STEP, c.grid);
    store_observations(c);
    write_file("valores_malos.dat", "-9.5 40.5 3.0\n1.0 2.0 3.0 4.0\n");
    std::filesystem::remove("valores.dat");
    Outcome outcome;
    {
      StdoutCapture capture;
      outcome = outcome_of(
          [&] { ERROR2D(grid_, c.NOBS, c.TOL, c.IFLAG, c.KXMAX, c.KYMAX, threads, former); });
      outcome.out = capture.stop();
    }
    outcome.files = keep(".", {"valores.dat", "valores_malos.dat"});
    EXPECT_TRUE(outcome.files["valores_malos.dat"].has_value()) << c.name;
    return outcome;
  }
};

TEST_F(CalibrationError2dThreadsTest, EveryThreadCountGivesTheSequentialBytes) {
  for (const Case& c : CASES) {
    const Outcome one = run(c, 1);
    EXPECT_EQ(one.exited, c.ends) << c.name;
    const std::string_view report(c.report);
    EXPECT_EQ(one.out.find(" *** ") != std::string::npos, !report.empty()) << c.name;
    EXPECT_NE(one.out.find(report), std::string::npos) << c.name;
    for (int threads : {2, 3, 8, 40}) {
      const Outcome many = run(c, threads);
      EXPECT_EQ(many.out, one.out) << c.name << ", " << threads << " threads";
      EXPECT_EQ(many.files.at("valores.dat"), one.files.at("valores.dat"))
          << c.name << ", " << threads << " threads";
      EXPECT_EQ(many.files.at("valores_malos.dat"), one.files.at("valores_malos.dat"))
          << c.name << ", " << threads << " threads";
      ASSERT_EQ(many.exited, one.exited) << c.name;
      if (one.exited) {
        EXPECT_EQ(many.status, one.status) << c.name;
        EXPECT_EQ(many.err, one.err) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace zolvek::calibration
