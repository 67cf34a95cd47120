// Heights, the combined standard deviation, GRS80's radii of curvature and
// the deflection of the vertical, against published constants, the closed
// forms worked by hand and central differences on an analytic geoid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "calculator/geodesy.h"

namespace zolvek::calculator {
namespace {

TEST(Heights, OrthometricAndEllipsoidalDifferByTheGeoid) {
  EXPECT_EQ(h2H(100.0, 51.25), 48.75);
  EXPECT_EQ(H2h(48.75, 51.25), 100.0);
  EXPECT_EQ(h2H(-12.5, -30.0), 17.5);
  EXPECT_EQ(H2h(h2H(523.125, 49.5), 49.5), 523.125);
}

TEST(Heights, SigmasAddInQuadrature) {
  EXPECT_EQ(combined_sigma(3.0, 4.0), 5.0);
  EXPECT_DOUBLE_EQ(combined_sigma(0.03, 0.04), 0.05);
  EXPECT_EQ(combined_sigma(0.0, 0.07), 0.07);
  // Squares that would overflow or underflow on the way.
  EXPECT_DOUBLE_EQ(combined_sigma(3e300, 4e300), 5e300);
  EXPECT_DOUBLE_EQ(combined_sigma(3e-300, 4e-300), 5e-300);
}

// GRS80's published constants: the polar radius of curvature c = a^2 / b =
// 6399593.6259 m, the meridian radius at the equator b^2 / a = a (1 - e^2) =
// 6335439.3271 m (b = 6356752.3141 m). At 45 degrees, W^2 = 1 - e^2 / 2 with
// e^2 = 0.00669438002290079, worked in 30 digits: M = a (1 - e^2) / W^3 =
// 6367381.8156 m, N' = a / W = 6388838.2902 m.
TEST(Radii, MatchGrs80sPublishedValues) {
  struct Case {
    double lat, meridian, prime_vertical;
  };
  for (Case c :
       {Case{0.0, 6335439.32708, 6378137.0}, Case{45.0, 6367381.81557, 6388838.29017},
        Case{-45.0, 6367381.81557, 6388838.29017}, Case{90.0, 6399593.62586, 6399593.62586}}) {
    Radii radii = radii_of_curvature(c.lat);
    EXPECT_NEAR(radii.meridian, c.meridian, 1e-5) << c.lat;
    EXPECT_NEAR(radii.prime_vertical, c.prime_vertical, 1e-5) << c.lat;
  }
}

// At the equator a slope of 1 m per degree is 180 / pi m per radian; over
// the radius it is (180 / pi) / R radians, (180 / pi)^2 * 3600 / R
// arcseconds: 11818102.86 / 6335439.32708 = 1.865395950 (north-south, M)
// and 11818102.86 / 6378137 = 1.852908280 (east-west, N'). A geoid rising
// northwards and eastwards tilts the vertical south and west: both negative.
TEST(Deflection, ConvertsMetresPerDegreeToArcseconds) {
  Deflection d = deflection(0.0, 1.0, 1.0);
  EXPECT_NEAR(d.xi, -1.865395950, 1e-9);
  EXPECT_NEAR(d.eta, -1.852908280, 1e-9);
  Deflection scaled = deflection(0.0, -2.5, 0.0);
  EXPECT_NEAR(scaled.xi, 2.5 * 1.865395950, 1e-9);
  EXPECT_EQ(scaled.eta, 0.0);
  // At 60 degrees the parallel's radius is N' cos(60) = N' / 2: eta doubles.
  Radii at60 = radii_of_curvature(60.0);
  EXPECT_NEAR(deflection(60.0, 0.0, 1.0).eta, -11818102.86004 / (at60.prime_vertical * 0.5), 1e-6);
}

// An analytic geoid N = 50 + 8 sin(3 phi) cos(2 lambda) + 0.5 phi_degrees and
// its exact gradient per degree.
double geoid(double lat, double lon) {
  constexpr double deg = std::numbers::pi / 180.0;
  return 50.0 + 8.0 * std::sin(3.0 * lat * deg) * std::cos(2.0 * lon * deg) + 0.5 * lat;
}

double geoid_dlat(double lat, double lon) {
  constexpr double deg = std::numbers::pi / 180.0;
  return 24.0 * std::cos(3.0 * lat * deg) * std::cos(2.0 * lon * deg) * deg + 0.5;
}

double geoid_dlon(double lat, double lon) {
  constexpr double deg = std::numbers::pi / 180.0;
  return -16.0 * std::sin(3.0 * lat * deg) * std::sin(2.0 * lon * deg) * deg;
}

// The distance between two points of the ellipsoid's surface, through its
// Cartesian coordinates: the chord, which over 2e-3 degrees is the arc to a
// part in 1e10.
double chord(double lat1, double lon1, double lat2, double lon2) {
  constexpr double deg = std::numbers::pi / 180.0;
  constexpr double e2 = grs80_f * (2.0 - grs80_f);
  auto point = [&](double lat, double lon, double out[3]) {
    double n = grs80_a / std::sqrt(1.0 - e2 * std::sin(lat * deg) * std::sin(lat * deg));
    out[0] = n * std::cos(lat * deg) * std::cos(lon * deg);
    out[1] = n * std::cos(lat * deg) * std::sin(lon * deg);
    out[2] = n * (1.0 - e2) * std::sin(lat * deg);
  };
  double p[3], q[3];
  point(lat1, lon1, p);
  point(lat2, lon2, q);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

TEST(Deflection, MatchesCentralDifferencesOfTheGeoidAlongTheEllipsoid) {
  constexpr double step = 1e-3;  // degrees
  constexpr double arcseconds = 180.0 / std::numbers::pi * 3600.0;
  for (double lat : {-60.0, -10.0, 0.0, 35.0, 40.5, 71.0, 89.0}) {
    for (double lon : {-5.25, 17.0, 120.0}) {
      Deflection d = deflection(lat, geoid_dlat(lat, lon), geoid_dlon(lat, lon));
      double north = geoid(lat + step, lon) - geoid(lat - step, lon);
      double east = geoid(lat, lon + step) - geoid(lat, lon - step);
      double xi = -north / chord(lat - step, lon, lat + step, lon) * arcseconds;
      double eta = -east / chord(lat, lon - step, lat, lon + step) * arcseconds;
      EXPECT_NEAR(d.xi, xi, 1e-6 * std::fabs(xi) + 1e-9) << lat << " " << lon;
      EXPECT_NEAR(d.eta, eta, 1e-6 * std::fabs(eta) + 1e-9) << lat << " " << lon;
    }
  }
}

}  // namespace
}  // namespace zolvek::calculator
