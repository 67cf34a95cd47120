// Models with holes: a national-style grid whose sea is NaN, and a lake.
// Points whose support touches a hole have no value; the others are the fit
// of the grid with its holes filled by the rule (linear along each row),
// and near the fit of the same grid without holes within measured bounds.
// Also: the same bits on any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "spline/model.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace zolvek::spline {
namespace {

constexpr int NX = 120, NY = 80;
constexpr double STEP = 0.05, LON0 = -10.0, LAT0 = 40.0;
const grid::Geometry GEOMETRY{NX, NY, LAT0, LON0, STEP, STEP};

double field(int i, int j) {
  return 50.0 + 8.0 * std::sin(0.11 * i) * std::cos(0.07 * j) + 0.05 * i - 0.03 * j +
         0.3 * std::sin(1.7 * i + 2.3 * j);
}

bool is_hole(int i, int j) {
  const bool sea = i + 0.8 * j < 30.0;
  const bool lake = i >= 70 && i <= 74 && j >= 40 && j <= 43;
  return sea || lake;
}

std::vector<double> values(bool with_holes) {
  std::vector<double> v(GEOMETRY.nodes());
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      v[i + std::size_t(NX) * j] = with_holes && is_hole(i, j) ? std::nan("") : field(i, j);
    }
  }
  return v;
}

// The fill rule written out: along each row, linear between the nearest
// nodes with values, their value beyond the first and the last.
std::vector<double> filled(std::vector<double> v) {
  for (int j = 0; j < NY; ++j) {
    double* row = v.data() + std::size_t(NX) * j;
    std::vector<int> valid;
    for (int i = 0; i < NX; ++i)
      if (!std::isnan(row[i])) valid.push_back(i);
    for (int i = 0; i < NX; ++i) {
      if (!std::isnan(row[i])) continue;
      const auto after = std::lower_bound(valid.begin(), valid.end(), i);
      if (after == valid.begin()) {
        row[i] = row[valid.front()];
      } else if (after == valid.end()) {
        row[i] = row[valid.back()];
      } else {
        const int a = *(after - 1), b = *after;
        row[i] = row[a] + (row[b] - row[a]) / (b - a) * (i - a);
      }
    }
  }
  return v;
}

Model model_of(std::vector<double> v, int k, int threads = 1) {
  return INTERPOL_2D(std::make_shared<grid::Grid>(grid::grid_of(GEOMETRY, std::move(v))), k, k,
                     threads);
}

// The distance in nodes (the larger of the two axes') from a point to the
// nearest hole node.
double hole_distance(double i, double j) {
  static const std::vector<std::pair<int, int>> holes = [] {
    std::vector<std::pair<int, int>> list;
    for (int q = 0; q < NY; ++q) {
      for (int p = 0; p < NX; ++p)
        if (is_hole(p, q)) list.emplace_back(p, q);
    }
    return list;
  }();
  double best = 1e9;
  for (const auto& [p, q] : holes)
    best = std::min(best, std::max(std::fabs(i - p), std::fabs(j - q)));
  return best;
}

// Measured on this grid (distances in nodes, the larger of the two axes').
struct Reach {
  int k;
  double nan_reach;    // no point farther than this from a hole is NaN
  double values_from;  // no point nearer than this has a value
  double clear_10;     // at 10 nodes and more, the largest difference to the grid without holes
  double clear_20;     // at 20 and more
};

class HoledModel : public ::testing::TestWithParam<Reach> {};

TEST_P(HoledModel, HolesReachAsFarAsMeasured) {
  const Reach r = GetParam();
  const Model holed = model_of(values(true), r.k);
  const Model rule = model_of(filled(values(true)), r.k);
  const Model whole = model_of(values(false), r.k);
  const std::vector<double> holed_values = values(true);
  EXPECT_EQ(holed.holes,
            static_cast<std::size_t>(std::count_if(holed_values.begin(), holed_values.end(),
                                                   [](double v) { return std::isnan(v); })));
  const Surface h(holed), f(rule), w(whole);

  double farthest_nan = 0.0, nearest_value = 1e9, worst_10 = 0.0, worst_20 = 0.0;
  for (double j = 0; j <= NY - 1; j += 0.25) {
    for (double i = 0; i <= NX - 1; i += 0.25) {
      const double lon = LON0 + i * STEP, lat = LAT0 + j * STEP;
      const double v = h(lon, lat), d = hole_distance(i, j);
      if (std::isnan(v)) {
        farthest_nan = std::max(farthest_nan, d);
        continue;
      }
      nearest_value = std::min(nearest_value, d);
      // Away from the holes, the fit of the filled grid, bit for bit.
      const double same = f(lon, lat);
      ASSERT_EQ(std::memcmp(&v, &same, sizeof v), 0) << i << ", " << j;
      if (d >= 10) worst_10 = std::max(worst_10, std::fabs(v - w(lon, lat)));
      if (d >= 20) worst_20 = std::max(worst_20, std::fabs(v - w(lon, lat)));
    }
  }
  // Every node with a value that the holes leave is interpolated.
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      const double v = h(LON0 + i * STEP, LAT0 + j * STEP);
      if (is_hole(i, j)) {
        EXPECT_TRUE(std::isnan(v));
      } else if (!std::isnan(v)) {
        EXPECT_NEAR(v, field(i, j), 1e-10);
      }
    }
  }
  std::printf(
      "order %d: NaN up to %.2f nodes from a hole, values from %.2f; from the grid "
      "without holes at 10 nodes and more %.3g, at 20 %.3g\n",
      r.k, farthest_nan, nearest_value, worst_10, worst_20);
  EXPECT_LE(farthest_nan, r.nan_reach);
  EXPECT_GE(nearest_value, r.values_from);
  EXPECT_LE(worst_10, r.clear_10);
  EXPECT_LE(worst_20, r.clear_20);
}

INSTANTIATE_TEST_SUITE_P(Orders, HoledModel,
                         ::testing::Values(Reach{2, 1.0, 1.0, 1e-12, 1e-12},
                                           Reach{3, 2.5, 1.5, 2e-8, 1e-12},
                                           Reach{4, 3.75, 2.0, 1.5e-6, 1e-9},
                                           Reach{6, 6.75, 4.0, 2e-4, 1e-6},
                                           Reach{10, 11.75, 8.0, 1e-2, 1e-3}),
                         [](const auto& test) {
                           std::string name(1, 'K');
                           name += std::to_string(test.param.k);
                           return name;
                         });

// A row without any value stands in for by the nearest row that has one:
// finite coefficients elsewhere, NaN over it.
TEST(HoledModelRows, AnEmptyRowTakesTheNearestRow) {
  std::vector<double> v = values(false);
  std::fill_n(v.begin() + std::size_t(NX) * 50, NX, std::nan(""));
  const Model m = model_of(std::move(v), 3);
  const Surface s(m);
  EXPECT_TRUE(std::isnan(s(LON0 + 3.3 * STEP, LAT0 + 50 * STEP)));
  EXPECT_NEAR(s(LON0 + 3 * STEP, LAT0 + 20 * STEP), field(3, 20), 1e-10);
  EXPECT_NEAR(s(LON0 + 3 * STEP, LAT0 + 60 * STEP), field(3, 60), 1e-10);
}

TEST(HoledModelRows, TheWindowBatchGivesNaN) {
  const Model m = model_of(values(true), 3);
  const Surface s(m);
  std::vector<double> lat = {LAT0, LAT0 + 40 * STEP, 39.0};
  std::vector<double> lon = {LON0, LON0 + 100 * STEP, LON0};
  std::vector<float> out(3);
  SearchHint hint;
  EXPECT_EQ(window_values(s, m.window(), NaNCoordinate::Outside, lat, lon, out, 99.9999f, hint),
            2u);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], static_cast<float>(s(LON0 + 100 * STEP, LAT0 + 40 * STEP)));
  EXPECT_EQ(out[2], 99.9999f);
}

// Blocks of rows and columns on several threads: the coefficients of one
// thread, bit for bit, for strips and global grids, with and without holes.
TEST(FitThreads, TheSameBitsOnAnyThreadCount) {
  std::mt19937_64 random(21);
  std::uniform_real_distribution<double> value(-40.0, 40.0);
  const grid::Geometry g{360, 181, -90.0, -180.0, 1.0, 1.0};
  for (const int circle : {0, 360}) {
    for (const bool holes : {false, true}) {
      std::vector<double> v(g.nodes());
      for (double& x : v) x = value(random);
      if (holes) std::fill_n(v.begin() + 5000, 40, std::nan(""));
      const auto grid = std::make_shared<grid::Grid>(grid::grid_of(g, std::move(v), circle));
      for (const int k : {3, 4}) {
        const Model one = INTERPOL_2D(grid, k, k, 1);
        for (const int threads : {2, 7, 15}) {
          const Model many = INTERPOL_2D(grid, k, k, threads);
          ASSERT_EQ(one.XYCOEF.size(), many.XYCOEF.size());
          EXPECT_EQ(std::memcmp(one.XYCOEF.data(), many.XYCOEF.data(),
                                one.XYCOEF.size() * sizeof(double)),
                    0)
              << "circle " << circle << ", holes " << holes << ", order " << k << ", threads "
              << threads;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zolvek::spline
