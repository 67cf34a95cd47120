// INICIO as the calibration command uses it: a geometry beyond the grid
// storage stops the run before ZOLVEK.dat is opened.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "grid/grid.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

using namespace testing;

using CalibrationGridLimitTest = RoutineTest;

TEST_F(CalibrationGridLimitTest, NodeCountsAboveTheGridStorageStopTheRun) {
  struct Case {
    int NX, NY;
    std::string line;
  } cases[] = {
      {561, 160, "NX = 561 is above the 560 nodes per axis of the grid storage"},
      {560, 561, "NY = 561 is above the 560 nodes per axis of the grid storage"},
  };
  for (const Case& c : cases) {
    records::Ending ending = run_until_end([&] { grid::INICIO(c.NX, c.NY, 40.0, -10.0, 0.5); });
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.line, "zolvek: limit exceeded: " + c.line + ", file " +
                               (dir_.path() / "ZOLVEK.dat").string());
  }
}

TEST_F(CalibrationGridLimitTest, AFullGridStorageLoads) {
  load_grid(560, 560, 40.0, -10.0, 0.5, [](double lon, double lat) { return lon + lat; });
  EXPECT_EQ(storage::DATA_2D.FGRID[560 * 560 - 1], (-10.0 + 559 * 0.5) + (40.0 + 559 * 0.5));
}

}  // namespace
}  // namespace zolvek::calibration
