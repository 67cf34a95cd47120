// INICIO as the calibration command uses it: a grid is sized by its
// geometry, so one beyond the 560 nodes per axis of a fixed storage loads and
// is screened on like any other.
#include <gtest/gtest.h>

#include <string>

#include "calibration/calibration.h"
#include "fixture.h"
#include "grid/grid.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

using namespace testing;
using storage::DATAXYZ;

using CalibrationGridSizeTest = RoutineTest;

TEST_F(CalibrationGridSizeTest, GeometriesBeyond560NodesLoad) {
  for (auto [NX, NY] : {std::pair{561, 3}, std::pair{3, 561}, std::pair{560, 560}}) {
    grid_ = load_grid(NX, NY, 40.0, -10.0, 0.5, [](double lon, double lat) { return lon + lat; });
    ASSERT_EQ(grid_->FGRID.size(), static_cast<std::size_t>(NX) * NY);
    EXPECT_EQ(grid_->FGRID[grid_->FGRID.size() - 1],
              (-10.0 + (NX - 1) * 0.5) + (40.0 + (NY - 1) * 0.5));
  }
}

// On the surface lon + lat, which every order reproduces, 561 columns wide:
// the observation near the east edge lies on the model.
TEST_F(CalibrationGridSizeTest, ScreensOnAGridBeyond560Columns) {
  grid_ = load_grid(561, 3, 40.0, -10.0, 0.5, [](double lon, double lat) { return lon + lat; });
  DATAXYZ.OBSLON[0] = 269.5f;
  DATAXYZ.OBSLAT[0] = 40.5f;
  DATAXYZ.OBSVAL[0] = 310.0f;
  StdoutCapture capture;
  const Screening result = ERROR2D(grid_, 1, 1e-3f, 0, 2, 2, 1);
  capture.stop();
  EXPECT_EQ(result.KXBEST, 2);
  EXPECT_EQ(result.KYBEST, 2);
  ASSERT_EQ(result.MODELV.size(), 1u);
  EXPECT_FLOAT_EQ(result.MODELV[0], 310.0f);
  EXPECT_EQ(result.deleted, 0);
}

}  // namespace
}  // namespace zolvek::calibration
