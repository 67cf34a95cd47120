// Global models: longitudes in every convention, the seam, the poles, and
// every order pair from 2 to 10, on grids that span the whole circle with
// and without a repeated last column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "spline/model.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace zolvek::spline {
namespace {

// A smooth field on the sphere with some roughness: tens of metres like a geoid.
double field(double lat, double lon, std::mt19937_64& random) {
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const double r = M_PI / 180.0;
  return 30.0 * std::cos(2 * lat * r) * std::sin(3 * lon * r) + 20.0 * std::sin(lat * r) +
         5.0 * noise(random);
}

// A grid of `columns` meridians `step` degrees apart from `west` and rows
// from 90 S to 90 N; with `repeated`, one more column repeating the first.
std::shared_ptr<grid::Grid> global_grid(int columns, double step, double west, bool repeated,
                                        unsigned seed) {
  std::mt19937_64 random(seed);
  const int rows = static_cast<int>(std::lround(180.0 / step)) + 1;
  const int nx = columns + (repeated ? 1 : 0);
  const grid::Geometry g{nx, rows, -90.0, west, step, step};
  std::vector<double> values(g.nodes());
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i)
      values[i + std::size_t(nx) * j] = field(-90 + j * step, west + i * step, random);
    if (repeated) values[columns + std::size_t(nx) * j] = values[std::size_t(nx) * j];
  }
  return std::make_shared<grid::Grid>(grid::grid_of(g, std::move(values), columns));
}

struct Case {
  int kx, ky;
  bool repeated;
};

// Where the raw spline (no reduction) is periodic: its value and first
// derivative at x and at x + 360 near the seam, which the reduction joins.
struct Seam {
  double value = 0.0, derivative = 0.0;
};

Seam seam_mismatch(const Model& m, double west, double step) {
  const Surface raw(m.NX(), m.NY(), m.KX, m.KY, m.XKNOT, m.YKNOT, m.XYCOEF);
  const double h = 1e-3 * step;
  Seam worst;
  const double reach = std::min(2.5, m.PADDING - 1.6) * step;  // inside the padded domain
  for (double lat : {-89.0, -37.3, 0.4, 51.1, 88.2}) {
    for (double a = -reach; a <= reach; a += 0.37 * step) {
      const double x = west + a;
      const double d = raw(x, lat) - raw(x + 360.0, lat);
      const double dx = (raw(x + h, lat) - raw(x - h, lat)) / (2 * h);
      const double dx360 = (raw(x + 360 + h, lat) - raw(x + 360 - h, lat)) / (2 * h);
      worst.value = std::max(worst.value, std::fabs(d));
      worst.derivative = std::max(worst.derivative, std::fabs(dx - dx360));
    }
  }
  return worst;
}

class GlobalOrders : public ::testing::TestWithParam<Case> {};

// Every order pair: the nodes interpolated, the seam invisible to 1e-9 m in
// value and in first derivative (per degree), every convention the same.
TEST_P(GlobalOrders, TheSeamIsInvisible) {
  const Case c = GetParam();
  const double step = 5.0, west = -180.0;
  const auto g = global_grid(72, step, west, c.repeated, 7 + c.kx * 11 + c.ky);
  const Model m = INTERPOL_2D(g, c.kx, c.ky);
  ASSERT_TRUE(m.global());
  EXPECT_EQ(m.NX(), 72 + 2 * seam_padding(c.kx));
  const Surface s(m);

  double worst_node = 0.0;
  for (int j = 0; j < g->NY(); ++j) {
    for (int i = 0; i < g->NX(); ++i) {
      const double lon = g->XAXIS[i], lat = g->YAXIS[j];
      worst_node =
          std::max(worst_node, std::fabs(s(lon, lat) - g->FGRID[i + std::size_t(g->NX()) * j]));
    }
  }
  EXPECT_LE(worst_node, 1e-9);

  const Seam seam = seam_mismatch(m, west, step);
  EXPECT_LE(seam.value, 1e-9);
  EXPECT_LE(seam.derivative, 1e-9);

  // -180..180, 0..360 and beyond: one longitude, one value.
  for (double lon : {-179.3, -0.8, 3.1, 179.9}) {
    const double v = s(lon, 12.5);
    for (double turn : {-720.0, -360.0, 360.0, 720.0, 3600.0}) {
      EXPECT_NEAR(s(lon + turn, 12.5), v, 1e-9) << lon << " + " << turn;
    }
  }
}

std::vector<Case> all_orders() {
  std::vector<Case> cases;
  for (int kx = 2; kx <= 10; ++kx) {
    for (int ky = 2; ky <= 10; ++ky) cases.push_back({kx, ky, (kx + ky) % 2 == 1});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Orders, GlobalOrders, ::testing::ValuesIn(all_orders()),
                         [](const auto& test) {
                           std::string name(1, 'K');
                           name += std::to_string(test.param.kx);
                           name += 'x';
                           name += std::to_string(test.param.ky);
                           if (test.param.repeated) name += "Repeated";
                           return name;
                         });

// A model from 0 E answers -180..180, and a point just either side of the
// seam (and of 180 E, inside its circle) lies on one smooth surface.
TEST(GlobalModel, AnswersEveryConventionOnEitherSide) {
  const auto g = global_grid(144, 2.5, 0.0, false, 3);
  const Model m = INTERPOL_2D(g, 3, 3);
  const Surface s(m);
  for (double lat : {-90.0, -45.0, 0.0, 60.0, 90.0}) {
    const double eps = 1e-7;
    const double west_side = s(-eps, lat), east_side = s(eps, lat), on = s(0.0, lat);
    EXPECT_NEAR(west_side, on, 1e-4) << lat;
    EXPECT_NEAR(east_side, on, 1e-4) << lat;
    EXPECT_NEAR(s(359.0, lat), s(-1.0, lat), 1e-12);
    EXPECT_NEAR(s(181.0, lat), s(-179.0, lat), 1e-12);
    EXPECT_EQ(s(360.0, lat), on);
  }
}

// The poles are rows of the grid: answered at ±90 for any longitude,
// beyond them no value; the window takes every longitude.
TEST(GlobalModel, PolesAreAnswered) {
  const auto g = global_grid(72, 5.0, -180.0, true, 5);
  const Model m = INTERPOL_2D(g, 4, 4);
  const Surface s(m);
  const grid::Window w = m.window();
  EXPECT_TRUE(w.contains(90.0, 1234.5));
  EXPECT_TRUE(w.contains(-90.0, -777.0));
  EXPECT_FALSE(w.contains(90.001, 0.0));
  EXPECT_FALSE(w.contains(0.0, std::nan("")));
  const std::size_t north = std::size_t(g->NX()) * (g->NY() - 1);
  for (int i = 0; i < 72; ++i) {
    EXPECT_NEAR(s(-180.0 + 5.0 * i, 90.0), g->FGRID[north + i], 1e-9);
    EXPECT_NEAR(s(-180.0 + 5.0 * i, -90.0), g->FGRID[i], 1e-9);
  }

  std::vector<double> lat = {90.0, -90.0, 90.5, 45.0, 45.0, 0.0};
  std::vector<double> lon = {10.0, 370.0, 0.0, -1e6, std::nan(""), 540.0};
  std::vector<float> out(lat.size());
  SearchHint hint;
  EXPECT_EQ(window_values(s, w, NaNCoordinate::Outside, lat, lon, out, -1.0f, hint), 4u);
  EXPECT_EQ(out[0], static_cast<float>(s(10.0, 90.0)));
  EXPECT_EQ(out[1], static_cast<float>(s(370.0, -90.0)));
  EXPECT_EQ(out[2], -1.0f);
  EXPECT_EQ(out[3], static_cast<float>(s(-1e6, 45.0)));
  EXPECT_EQ(out[4], -1.0f);
  EXPECT_EQ(out[5], static_cast<float>(s(180.0, 0.0)));
}

// The batch and the one-point way give the same bits at longitudes of every
// convention, the lanes included (orders 3 x 3).
TEST(GlobalModel, TheBatchIsTheOnePointWay) {
  const auto g = global_grid(360, 1.0, -180.0, false, 9);
  for (int k : {3, 5}) {
    const Model m = INTERPOL_2D(g, k, k);
    const Surface s(m);
    std::mt19937_64 random(k);
    std::uniform_real_distribution<double> lon(-900.0, 900.0), lat(-90.0, 90.0);
    std::vector<double> x(1000), y(1000), out(1000);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = lon(random);
      y[i] = lat(random);
    }
    SearchHint hint;
    s.values(x, y, out, hint);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(std::memcmp(&out[i], &(const double&)s(x[i], y[i]), sizeof(double)), 0) << i;
    }
  }
}

TEST(Longitudes, ReduceIntoTheCircle) {
  const Longitudes from_west{true, -180.0}, from_zero{true, 0.0}, strip{false, -10.0};
  EXPECT_EQ(from_west(180.0), -180.0);
  EXPECT_EQ(from_west(-180.0), -180.0);
  EXPECT_EQ(from_west(190.0), -170.0);
  EXPECT_EQ(from_west(-190.0), 170.0);
  EXPECT_EQ(from_zero(-90.0), 270.0);
  EXPECT_EQ(from_zero(720.0), 0.0);
  EXPECT_EQ(from_zero(-1e-300), 0.0);  // rounds up to the circle: the first column
  EXPECT_GE(from_zero(-1e-13), 0.0);
  EXPECT_LT(from_zero(-1e-13), 360.0);
  EXPECT_EQ(strip(1000.0), 1000.0);
  EXPECT_TRUE(std::isnan(from_zero(std::nan(""))));
  EXPECT_TRUE(std::isnan(from_zero(INFINITY)));
}

}  // namespace
}  // namespace zolvek::spline
