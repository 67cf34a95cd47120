#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "spline/grids.h"
#include "spline/report_capture.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"

namespace zolvek::spline {
namespace {

using storage::DATA_2D;
using storage::VALOR_2D;

constexpr double SENTINEL = -7.25;

// The tool's axes and a random grid in the shared storage; the model
// storage filled with a sentinel to show what a build touches.
void load_tool_grid(std::mt19937_64& random) {
  const auto x = test_support::tool_axis(-10.0, 560);
  const auto y = test_support::tool_axis(40.0, 160);
  std::copy(x.begin(), x.end(), DATA_2D.XAXIS.begin());
  std::copy(y.begin(), y.end(), DATA_2D.YAXIS.begin());
  std::uniform_real_distribution<double> value(0.0, 30.0);
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i) DATA_2D.FGRID[i + 560 * j] = value(random);
  }
  VALOR_2D.XKNOT.fill(SENTINEL);
  VALOR_2D.YKNOT.fill(SENTINEL);
  VALOR_2D.XYCOEF.fill(SENTINEL);
}

double model_value(double X, double Y, int kx, int ky) {
  return Surface::stored(560, 160, kx, ky)(X, Y);
}

double worst_node_error(int kx, int ky) {
  double worst = 0.0;
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i) {
      const double error =
          model_value(DATA_2D.XAXIS[i], DATA_2D.YAXIS[j], kx, ky) - DATA_2D.FGRID[i + 560 * j];
      worst = std::max(worst, std::fabs(error));
    }
  }
  return worst;
}

TEST(Model, BuildsOnTheSharedStorageWithinTheUsedLengths) {
  std::mt19937_64 random(13);
  load_tool_grid(random);
  const auto captured = test_support::capture([] { INTERPOL_2D(560, 160, 3, 3); });
  EXPECT_TRUE(captured.lines.empty());
  EXPECT_FALSE(captured.status.has_value());

  // The knots are the knot rule's on the axes (its values are the knot tests').
  std::vector<double> xknot(563), yknot(163);
  DBSNAK(560, std::span(DATA_2D.XAXIS).first(560), 3, xknot);
  DBSNAK(160, std::span(DATA_2D.YAXIS).first(160), 3, yknot);
  EXPECT_TRUE(std::equal(xknot.begin(), xknot.end(), VALOR_2D.XKNOT.begin()));
  EXPECT_TRUE(std::equal(yknot.begin(), yknot.end(), VALOR_2D.YKNOT.begin()));
  EXPECT_TRUE(std::all_of(VALOR_2D.XKNOT.begin() + 563, VALOR_2D.XKNOT.end(),
                          [](double v) { return v == SENTINEL; }));
  EXPECT_TRUE(std::all_of(VALOR_2D.YKNOT.begin() + 163, VALOR_2D.YKNOT.end(),
                          [](double v) { return v == SENTINEL; }));
  EXPECT_TRUE(std::none_of(VALOR_2D.XYCOEF.begin(), VALOR_2D.XYCOEF.begin() + 560 * 160,
                           [](double v) { return v == SENTINEL; }));
  EXPECT_TRUE(std::all_of(VALOR_2D.XYCOEF.begin() + 560 * 160, VALOR_2D.XYCOEF.end(),
                          [](double v) { return v == SENTINEL; }));
  EXPECT_LE(worst_node_error(3, 3), 30 * 4e-15);
}

TEST(Model, RebuildsForOtherOrders) {
  std::mt19937_64 random(17);
  load_tool_grid(random);
  // The largest order along x fills the knot storage; a rebuild with other
  // orders replaces the model and leaves the entries beyond it as they were.
  INTERPOL_2D(560, 160, 11, 4);
  EXPECT_EQ(VALOR_2D.XKNOT[570], 3.975000208243816);
  EXPECT_LE(worst_node_error(11, 4), 30 * 1e-13);
  INTERPOL_2D(560, 160, 2, 5);
  EXPECT_EQ(VALOR_2D.XKNOT[561], 3.975000208243816);
  EXPECT_EQ(VALOR_2D.XKNOT[562], 3.975000208243816);  // left by the order 11 build
  EXPECT_LE(worst_node_error(2, 5), 30 * 4e-15);
}

// The stored model's face gives DBS2VL's values, bit for bit, whatever the
// order of the points and from several threads at once, each with its own
// search hint or with the thread's.
TEST(Model, StoredSurfaceGivesTheSameValuesFromSeveralThreads) {
  std::mt19937_64 random(23);
  load_tool_grid(random);
  std::uniform_real_distribution<double> lon(-10.0, 3.975), lat(40.0, 43.975);
  std::vector<std::pair<double, double>> points;
  for (int n = 0; n < 20'000; ++n) points.emplace_back(lon(random), lat(random));
  for (auto [kx, ky] : {std::pair{3, 3}, std::pair{4, 2}}) {
    INTERPOL_2D(560, 160, kx, ky);
    std::vector<double> expected;
    for (auto [x, y] : points) {
      expected.push_back(
          DBS2VL(x, y, kx, ky, VALOR_2D.XKNOT, VALOR_2D.YKNOT, 560, 160, VALOR_2D.XYCOEF));
    }
    const Surface surface = Surface::stored(560, 160, kx, ky);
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
  load_tool_grid(random);
  DATA_2D.YAXIS[7] = DATA_2D.YAXIS[8];  // a duplicate latitude
  const auto captured = test_support::capture([] { INTERPOL_2D(560, 160, 3, 3); });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines,
            (std::vector<std::string>{
                "", " *** FATAL    ERROR 4 from DBSNAK.  Points in the data point abscissas array,",
                " ***          XDATA, must be distinct, but XDATA(8) = XDATA(9) =",
                " ***          40.20000000298023."}));
}

}  // namespace
}  // namespace zolvek::spline
