#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "spline/grids.h"
#include "spline/model.h"
#include "spline/report_capture.h"
#include "spline/spline.h"
#include "spline/surface.h"

namespace zolvek::spline {
namespace {

// The tool's axes and a random grid.
std::shared_ptr<grid::Grid> tool_grid(std::mt19937_64& random) {
  auto g = std::make_shared<grid::Grid>(grid::grid_of(grid::TOOL));
  const auto x = test_support::tool_axis(-10.0, 560);
  const auto y = test_support::tool_axis(40.0, 160);
  EXPECT_TRUE(std::equal(x.begin(), x.end(), g->XAXIS.data()));
  EXPECT_TRUE(std::equal(y.begin(), y.end(), g->YAXIS.data()));
  std::uniform_real_distribution<double> value(0.0, 30.0);
  for (double& f : g->FGRID.span()) f = value(random);
  return g;
}

double worst_node_error(const Model& model) {
  const grid::Grid& g = *model.grid;
  const Surface surface(model);
  double worst = 0.0;
  for (int j = 0; j < g.NY(); ++j) {
    for (int i = 0; i < g.NX(); ++i) {
      const double error = surface(g.XAXIS[i], g.YAXIS[j]) - g.FGRID[i + 560 * j];
      worst = std::max(worst, std::fabs(error));
    }
  }
  return worst;
}

TEST(Model, IsSizedByItsGridAndOrders) {
  std::mt19937_64 random(13);
  const auto g = tool_grid(random);
  Model model;
  const auto captured = test_support::capture([&] { model = INTERPOL_2D(g, 3, 3); });
  EXPECT_TRUE(captured.lines.empty());
  EXPECT_FALSE(captured.status.has_value());
  EXPECT_EQ(model.grid, g);
  EXPECT_EQ(model.KX, 3);
  EXPECT_EQ(model.KY, 3);

  // The knots are the knot rule's on the axes (its values are the knot tests').
  std::vector<double> xknot(563), yknot(163);
  DBSNAK(560, g->XAXIS, 3, xknot);
  DBSNAK(160, g->YAXIS, 3, yknot);
  ASSERT_EQ(model.XKNOT.size(), 563u);
  ASSERT_EQ(model.YKNOT.size(), 163u);
  ASSERT_EQ(model.XYCOEF.size(), 560u * 160u);
  EXPECT_TRUE(std::equal(xknot.begin(), xknot.end(), model.XKNOT.data()));
  EXPECT_TRUE(std::equal(yknot.begin(), yknot.end(), model.YKNOT.data()));
  EXPECT_LE(worst_node_error(model), 30 * 4e-15);
}

// Models of several orders on one grid at once: each its own knots and
// coefficients, the grid shared.
TEST(Model, ModelsOfOtherOrdersShareTheGrid) {
  std::mt19937_64 random(17);
  const auto g = tool_grid(random);
  const Model wide = INTERPOL_2D(g, 11, 4);
  const Model narrow = INTERPOL_2D(g, 2, 5);
  EXPECT_EQ(wide.XKNOT.size(), 571u);
  EXPECT_EQ(wide.XKNOT[570], 3.975000208243816);
  EXPECT_EQ(narrow.XKNOT.size(), 562u);
  EXPECT_EQ(narrow.XKNOT[561], 3.975000208243816);
  EXPECT_EQ(wide.grid, narrow.grid);
  EXPECT_LE(worst_node_error(wide), 30 * 1e-13);
  EXPECT_LE(worst_node_error(narrow), 30 * 4e-15);
}

// A model's face gives DBS2VL's values, bit for bit, whatever the
// order of the points and from several threads at once, each with its own
// search hint or with the thread's.
TEST(Model, SurfaceGivesTheSameValuesFromSeveralThreads) {
  std::mt19937_64 random(23);
  const auto g = tool_grid(random);
  std::uniform_real_distribution<double> lon(-10.0, 3.975), lat(40.0, 43.975);
  std::vector<std::pair<double, double>> points;
  for (int n = 0; n < 20'000; ++n) points.emplace_back(lon(random), lat(random));
  for (auto [kx, ky] : {std::pair{3, 3}, std::pair{4, 2}}) {
    const Model model = INTERPOL_2D(g, kx, ky);
    std::vector<double> expected;
    for (auto [x, y] : points) {
      expected.push_back(DBS2VL(x, y, kx, ky, model.XKNOT, model.YKNOT, 560, 160, model.XYCOEF));
    }
    const Surface surface(model);
    constexpr int THREADS = 4;
    std::vector<std::vector<double>> got(THREADS, std::vector<double>(points.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        SearchHint hint;
        // Each thread walks the points in its own order: by strides prime
        // to the count, one of them backwards.
        constexpr std::size_t STRIDES[THREADS] = {1, 20'000 - 1, 7, 13};
        for (std::size_t n = 0; n < points.size(); ++n) {
          const std::size_t i = n * STRIDES[t] % points.size();
          auto [x, y] = points[i];
          got[t][i] = t == 3 ? surface(x, y) : surface(x, y, hint);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[t][i]),
                  std::bit_cast<std::uint64_t>(expected[i]))
            << "orders " << kx << " x " << ky << ", thread " << t << ", point " << i;
      }
    }
  }
}

TEST(Model, ABadStepEndsTheRunWithStatusOne) {
  std::mt19937_64 random(19);
  const auto g = tool_grid(random);
  g->YAXIS[7] = g->YAXIS[8];  // a duplicate latitude
  const auto captured = test_support::capture([&] { (void)INTERPOL_2D(g, 3, 3); });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines,
            (std::vector<std::string>{
                "", " *** FATAL    ERROR 4 from DBSNAK.  Points in the data point abscissas array,",
                " ***          XDATA, must be distinct, but XDATA(8) = XDATA(9) =",
                " ***          40.20000000298023."}));
}

}  // namespace
}  // namespace zolvek::spline
