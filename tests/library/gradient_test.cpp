// The gradient and the deflection of the vertical through the public header:
// exact on surfaces that the splines reproduce, the one-point and batch forms
// alike, nothing outside the window, NaN in holes, and the deflection against
// the lengths of a degree on GRS80.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "zolvek/zolvek.h"

namespace {

using namespace zolvek;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// 12 x 10 nodes half a degree apart from (43 N, 0 E): the window runs to
// 47.5 N and 5.5 E.
const Geometry GEOMETRY{12, 10, 43.0, 0.0, 0.5, 0.5};

// The surface through f(lat, lon) at the nodes.
template <typename F>
Surface surface_of(F f, Orders orders = {}) {
  std::vector<double> values;
  for (std::size_t row = 0; row < GEOMETRY.rows; ++row) {
    for (std::size_t column = 0; column < GEOMETRY.columns; ++column) {
      values.push_back(f(GEOMETRY.lat0 + GEOMETRY.dlat * static_cast<double>(row),
                         GEOMETRY.lon0 + GEOMETRY.dlon * static_cast<double>(column)));
    }
  }
  return Surface::from_values(values, GEOMETRY, orders);
}

// A quadratic, which splines of orders 3 x 3 reproduce: its derivatives are
// known everywhere in the window.
double quadratic(double lat, double lon) {
  return 30.0 + 0.5 * (lat - 45.0) * (lat - 45.0) - 0.8 * (lat - 45.0) * (lon - 2.0) + 1.5 * lon;
}
Gradient quadratic_gradient(double lat, double lon) {
  return {(lat - 45.0) - 0.8 * (lon - 2.0), -0.8 * (lat - 45.0) + 1.5};
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Points inside (nodes, between nodes, the window's corners) and outside.
struct Point {
  double lat, lon;
};
const Point INSIDE[] = {{45.0, 2.0},   {43.0, 0.0},   {47.5, 5.5},  {44.37, 3.91},
                        {46.25, 0.75}, {43.01, 5.49}, {47.49, 1.2}, {45.5, 4.0}};
const Point OUTSIDE[] = {{42.99, 2.0}, {47.51, 2.0}, {45.0, -0.01},
                         {45.0, 5.51}, {NaN, 2.0},   {45.0, NaN}};

TEST(LibraryGradient, IsTheQuadraticsOwnInsideTheWindowAndNothingOutside) {
  const Surface surface = surface_of(quadratic);
  for (const Point p : INSIDE) {
    const std::optional<Gradient> g = surface.gradient(p.lat, p.lon);
    ASSERT_TRUE(g) << p.lat << ", " << p.lon;
    const Gradient expected = quadratic_gradient(p.lat, p.lon);
    EXPECT_NEAR(g->dlat, expected.dlat, 1e-9) << p.lat << ", " << p.lon;
    EXPECT_NEAR(g->dlon, expected.dlon, 1e-9) << p.lat << ", " << p.lon;
  }
  for (const Point p : OUTSIDE) {
    EXPECT_FALSE(surface.gradient(p.lat, p.lon)) << p.lat << ", " << p.lon;
    EXPECT_FALSE(surface.deflection(p.lat, p.lon)) << p.lat << ", " << p.lon;
  }
}

// The batches give the one-point forms bit for bit and NaN outside, in
// batches longer than the evaluation's pieces.
TEST(LibraryGradient, BatchesAreTheOnePointFormsBitForBit) {
  const Surface surface = surface_of([](double lat, double lon) {
    return 40.0 + std::sin(3.0 * lat) * std::cos(2.0 * lon) + 0.1 * lat;
  });
  std::vector<double> lat, lon;
  for (int k = 0; k < 700; ++k) {
    lat.push_back(k % 7 == 0 ? OUTSIDE[k % 6].lat : 43.0 + 4.5 * ((k * 37) % 101) / 100.0);
    lon.push_back(k % 7 == 0 ? OUTSIDE[k % 6].lon : 5.5 * ((k * 53) % 97) / 96.0);
  }
  const std::size_t n = lat.size();
  std::vector<double> dlat(n), dlon(n), xi(n), eta(n);
  const std::size_t inside = surface.gradients(lat, lon, dlat, dlon);
  EXPECT_EQ(surface.deflections(lat, lon, xi, eta), inside);
  std::size_t counted = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::optional<Gradient> g = surface.gradient(lat[k], lon[k]);
    const std::optional<Deflection> d = surface.deflection(lat[k], lon[k]);
    ASSERT_EQ(g.has_value(), d.has_value());
    counted += g ? 1 : 0;
    const Gradient eg = g.value_or(Gradient{NaN, NaN});
    const Deflection ed = d.value_or(Deflection{NaN, NaN});
    ASSERT_TRUE(same_bits(dlat[k], eg.dlat) && same_bits(dlon[k], eg.dlon)) << k;
    ASSERT_TRUE(same_bits(xi[k], ed.xi) && same_bits(eta[k], ed.eta)) << k;
  }
  EXPECT_EQ(inside, counted);
  EXPECT_GT(counted, 500u);
  EXPECT_LT(counted, n);
  std::vector<double> short_out(n - 1);
  EXPECT_THROW(surface.gradients(lat, lon, dlat, short_out), std::invalid_argument);
  EXPECT_THROW(surface.deflections(lat, lon, short_out, eta), std::invalid_argument);
}

// A plane rising 1 m per degree northwards and 2 m per degree eastwards:
// the vertical tilts by the slopes over the lengths of a degree, negated, in
// arcseconds. The lengths of a degree at latitude phi from their series
// (111,132.954 - 559.822 cos 2 phi + 1.175 cos 4 phi m of latitude,
// 111,412.84 cos phi - 93.5 cos 3 phi + 0.118 cos 5 phi m of longitude),
// whose rounded coefficients hold to a few millionths: far less than the
// 0.3 % between the radii of the meridian and of the prime vertical.
TEST(LibraryDeflection, IsTheSlopeOverTheLengthOfADegreeInArcseconds) {
  const Surface surface = surface_of([](double lat, double lon) { return lat + 2.0 * lon; });
  const double degree = std::acos(-1.0) / 180.0, arcseconds = 3600.0 / degree;
  for (const double lat : {43.5, 45.0, 47.0}) {
    const double phi = lat * degree;
    const double along_meridian =
        111132.954 - 559.822 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
    const double along_parallel =
        111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi) + 0.118 * std::cos(5 * phi);
    const std::optional<Deflection> d = surface.deflection(lat, 2.3);
    ASSERT_TRUE(d);
    const double xi = -1.0 / along_meridian * arcseconds, eta = -2.0 / along_parallel * arcseconds;
    EXPECT_NEAR(d->xi, xi, 1e-5 * std::fabs(xi)) << lat;
    EXPECT_NEAR(d->eta, eta, 1e-5 * std::fabs(eta)) << lat;
  }
}

// A hole: the points without a value have no gradient and no deflection
// (NaN in the batches), the others finite ones.
TEST(LibraryGradient, InAHoleIsNaNWhereTheValueIs) {
  std::vector<double> values;
  for (std::size_t k = 0; k < GEOMETRY.rows * GEOMETRY.columns; ++k) {
    values.push_back(k == 5 * GEOMETRY.columns + 6 ? NaN : 20.0 + 0.01 * static_cast<double>(k));
  }
  const Surface surface = Surface::from_values(values, GEOMETRY);
  int holes = 0, others = 0;
  for (double lat = 43.0; lat <= 47.5; lat += 0.125) {
    for (double lon = 0.0; lon <= 5.5; lon += 0.125) {
      const bool hole = !surface.value(lat, lon);
      (hole ? holes : others) += 1;
      const std::optional<Gradient> g = surface.gradient(lat, lon);
      const std::optional<Deflection> d = surface.deflection(lat, lon);
      EXPECT_EQ(!g, hole) << lat << ", " << lon;
      EXPECT_EQ(!d, hole) << lat << ", " << lon;
      if (g) {
        EXPECT_TRUE(std::isfinite(g->dlat) && std::isfinite(g->dlon)) << lat << ", " << lon;
      }
      // The batches give NaN at the same points.
      double dlat = 0.0, dlon = 0.0;
      surface.gradients({&lat, 1}, {&lon, 1}, {&dlat, 1}, {&dlon, 1});
      EXPECT_EQ(std::isnan(dlat) || std::isnan(dlon), hole) << lat << ", " << lon;
    }
  }
  EXPECT_GT(holes, 0);
  EXPECT_GT(others, holes);
}

}  // namespace
