// The grid of a model file as read (models::Raster), fitted: EGM96 15'
// from proj-data as a global model, and a small strip with a hole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "grid/raster.h"
#include "spline/model.h"
#include "spline/surface.h"

namespace {

using namespace zolvek;

const std::filesystem::path EGM96 = "/usr/share/proj/egm96_15.gtx";

TEST(RasterGrid, Egm96IsAGlobalModelAnsweredEverywhere) {
  if (!std::filesystem::exists(EGM96)) GTEST_SKIP() << "proj-data is not installed";
  models::Raster raster = models::read_model(EGM96);
  const models::Raster copy = raster;
  const auto g = std::make_shared<grid::Grid>(grid::grid_of(std::move(raster)));
  EXPECT_EQ(g->NX(), 1440);
  EXPECT_EQ(g->NY(), 721);
  EXPECT_EQ(g->CIRCLE, 1440);
  const spline::Model m = spline::INTERPOL_2D(g, 3, 3);
  EXPECT_TRUE(m.global());
  EXPECT_EQ(m.holes, 0u);
  const spline::Surface s(m);
  for (int row = 0; row < 721; row += 40) {
    for (int column = 0; column < 1440; column += 97) {
      EXPECT_NEAR(s(copy.geometry.longitude(column), copy.geometry.latitude(row)),
                  copy.value(column, row), 1e-9);
    }
  }
  // 180 E is the first column again; either side of it one smooth surface.
  EXPECT_NEAR(s(180.0, 10.0), copy.value(0, 400), 1e-9);
  EXPECT_NEAR(s(179.99999, 10.0), s(-179.99999, 10.0), 1e-3);
  EXPECT_NEAR(s(200.0, -90.0), copy.value(0, 0), 1e-9);
  EXPECT_TRUE(m.window().contains(90.0, 359.9));
}

TEST(RasterGrid, AStripKeepsItsHoles) {
  models::Raster raster;
  raster.geometry = {20, 15, 40.0, 10.0, 0.5, 0.25};
  raster.values.assign(300, 7.0);
  raster.values[7 * 20 + 10] = std::nan("");  // column 10, row 7
  const auto g = std::make_shared<grid::Grid>(grid::grid_of(std::move(raster)));
  EXPECT_EQ(g->CIRCLE, 0);
  const spline::Model m = spline::INTERPOL_2D(g, 3, 3);
  EXPECT_FALSE(m.global());
  EXPECT_EQ(m.holes, 1u);
  const spline::Surface s(m);
  EXPECT_TRUE(std::isnan(s(12.6, 43.4)));
  EXPECT_NEAR(s(10.0, 40.0), 7.0, 1e-12);
}

}  // namespace
