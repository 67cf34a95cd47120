// The one batch of window test, evaluation and placement, under both NaN
// rules, against the window test and the surface point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "spline/model.h"
#include "spline/report_capture.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace zolvek::spline {
namespace {

using test_support::capture;

const double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float OUTSIDE = -555.5f;

// The tool's grid with a smooth surface on it, and its window. (The bounds
// are read from the stored window: g++ 12 at -O2 can give an aggregate built
// in the function that computes the window the bounds' unrounded doubles.)
struct Built {
  Model model;
  grid::Window window = model.grid->window();
};

const Built& built() {
  static const Built b{[] {
    auto g = std::make_shared<grid::Grid>(grid::grid_of(grid::TOOL));
    for (int j = 0; j < g->NY(); ++j) {
      for (int i = 0; i < g->NX(); ++i) {
        g->FGRID[static_cast<std::size_t>(i + 560 * j)] = 40.0 + std::sin(0.1 * i) + 0.02 * j;
      }
    }
    return INTERPOL_2D(std::move(g), 3, 3);
  }()};
  return b;
}

const Model& model() {
  return built().model;
}

std::size_t warnings(const std::vector<std::string>& lines) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.find("*** WARNING") != std::string::npos;
  }));
}

struct Case {
  double lat, lon;
  bool tool_evaluates;     // NaNCoordinate::Evaluated
  bool library_evaluates;  // NaNCoordinate::Outside
};

// Each point alone under each rule: its value or the outside value, and a
// report exactly for the NaN coordinates that reach the evaluation.
TEST(WindowValues, EachRuleTakesItsPoints) {
  const grid::Window& w = built().window;
  const Case cases[] = {
      {41.0, -5.0, true, true},
      {w.lat_min, w.lon_min, true, true},
      {w.lat_max, w.lon_max, true, true},
      {43.975, 0.0, false, false},
      {41.0, 3.975, true, true},
      {39.0, 0.0, false, false},
      {NaN, 0.0, true, false},
      {41.0, NaN, true, false},
      {NaN, NaN, true, false},
      {NaN, 5.0, false, false},
      {50.0, NaN, false, false},
      {-INFINITY, 0.0, false, false},
  };
  const Surface surface(model());
  for (const Case& c : cases) {
    char trace[64];
    std::snprintf(trace, sizeof trace, "%.17g %.17g", c.lat, c.lon);
    SCOPED_TRACE(trace);
    for (NaNCoordinate rule : {NaNCoordinate::Evaluated, NaNCoordinate::Outside}) {
      const bool evaluates =
          rule == NaNCoordinate::Evaluated ? c.tool_evaluates : c.library_evaluates;
      float VAL = 0.0f;
      std::size_t evaluated = 0;
      SearchHint hint;
      const auto captured = capture([&] {
        evaluated = window_values(surface, w, rule, std::span(&c.lat, 1), std::span(&c.lon, 1),
                                  std::span(&VAL, 1), OUTSIDE, hint);
      });
      EXPECT_FALSE(captured.status.has_value());
      EXPECT_EQ(evaluated, evaluates ? 1u : 0u);
      const bool nan = std::isnan(c.lat) || std::isnan(c.lon);
      EXPECT_EQ(warnings(captured.lines), evaluates && nan ? 1u : 0u);
      if (!evaluates) {
        EXPECT_EQ(VAL, OUTSIDE);
      } else if (nan) {
        EXPECT_EQ(VAL, 0.0f);
      } else {
        SearchHint alone;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(VAL),
                  std::bit_cast<std::uint32_t>(static_cast<float>(surface(c.lon, c.lat, alone))));
      }
    }
  }
}

// A batch of several pieces, points inside and outside mixed: every value in
// its place, bit for bit as one point at a time.
TEST(WindowValues, ALongBatchPlacesEveryValue) {
  const grid::Window& w = built().window;
  const Surface surface(model());
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> lat(39.5, 44.5), lon(-10.5, 4.5);
  const std::size_t n = 3 * WINDOW_BATCH + 17;
  std::vector<double> LAT(n), LON(n);
  for (std::size_t k = 0; k < n; ++k) LAT[k] = lat(random), LON[k] = lon(random);
  std::vector<float> VAL(n);
  SearchHint hint;
  const std::size_t evaluated =
      window_values(surface, w, NaNCoordinate::Outside, LAT, LON, VAL, OUTSIDE, hint);
  std::size_t inside = 0;
  for (std::size_t k = 0; k < n; ++k) {
    SearchHint alone;
    const bool in = w.contains(LAT[k], LON[k]);
    inside += in ? 1 : 0;
    const float expected = in ? static_cast<float>(surface(LON[k], LAT[k], alone)) : OUTSIDE;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(VAL[k]), std::bit_cast<std::uint32_t>(expected)) << k;
  }
  EXPECT_EQ(evaluated, inside);
  EXPECT_GT(inside, WINDOW_BATCH);
  EXPECT_LT(inside, n);
}

// The batch with gradients: the values of window_values bit for bit, the
// derivatives of the surface's one-point value_and_gradient (along latitude
// its y, along longitude its x), `outside` in all three where the window
// test leaves a point out, under both NaN rules.
TEST(WindowValues, WithGradientsTheValuesOfTheBatchAndTheOnePointDerivatives) {
  const grid::Window& w = built().window;
  const Surface surface(model());
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> lat(39.5, 44.5), lon(-10.5, 4.5);
  const std::size_t n = 2 * WINDOW_BATCH + 9;
  std::vector<double> LAT(n), LON(n);
  for (std::size_t k = 0; k < n; ++k) LAT[k] = lat(random), LON[k] = lon(random);
  LAT[3] = NaN;
  LON[4] = NaN;
  for (const NaNCoordinate rule : {NaNCoordinate::Outside, NaNCoordinate::Evaluated}) {
    std::vector<float> VAL(n), values(n);
    std::vector<double> DLAT(n), DLON(n);
    SearchHint hint, other;
    std::size_t evaluated = 0, counted = 0;
    const auto gradients = capture([&] {
      evaluated =
          window_values_and_gradients(surface, w, rule, LAT, LON, VAL, DLAT, DLON, OUTSIDE, hint);
    });
    const auto alone = capture(
        [&] { counted = window_values(surface, w, rule, LAT, LON, values, OUTSIDE, other); });
    EXPECT_EQ(evaluated, counted);
    EXPECT_EQ(gradients.lines, alone.lines);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(VAL[k]), std::bit_cast<std::uint32_t>(values[k])) << k;
      const bool taken =
          rule == NaNCoordinate::Outside ? w.contains(LAT[k], LON[k]) : !w.beyond(LAT[k], LON[k]);
      ValueAndGradient expected{OUTSIDE, OUTSIDE, OUTSIDE};
      if (taken) {
        SearchHint one;
        capture([&] { expected = surface.value_and_gradient(LON[k], LAT[k], one); });
      }
      ASSERT_EQ(std::bit_cast<std::uint64_t>(DLAT[k]), std::bit_cast<std::uint64_t>(expected.dy))
          << k;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(DLON[k]), std::bit_cast<std::uint64_t>(expected.dx))
          << k;
    }
  }
}

}  // namespace
}  // namespace zolvek::spline
