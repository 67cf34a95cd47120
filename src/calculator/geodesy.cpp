/*
 * Converts heights through the geoid height N, combines sigmas, and turns N's slopes per degree
 * into a deflection in arcseconds, using the GRS80 radii at that latitude.
 */
#include "calculator/geodesy.h"

#include <cmath>
#include <numbers>

namespace zolvek::calculator {
namespace {

constexpr double e2 = grs80_f * (2.0 - grs80_f);
constexpr double degree = std::numbers::pi / 180.0;  // radians
constexpr double arcseconds_per_radian = 180.0 / std::numbers::pi * 3600.0;

}  // namespace

double h2H(double h, double N) {
  return h - N;
}
double H2h(double H, double N) {
  return H + N;
}

double combined_sigma(double sigma_a, double sigma_b) {
  return std::hypot(sigma_a, sigma_b);
}

std::optional<double> answered_sigma(float sigma_N, std::optional<double> sigma_h) {
  // Negated so that NaN is refused too; sigma_N < 0 would let it through.
  if (!(sigma_N >= 0.0f)) return std::nullopt;
  if (sigma_h) return combined_sigma(*sigma_h, sigma_N);
  return sigma_N;
}

Radii radii_of_curvature(double lat) {
  double s = std::sin(lat * degree);
  double w = std::sqrt(1.0 - e2 * s * s);
  return {grs80_a * (1.0 - e2) / (w * w * w), grs80_a / w};
}

Deflection deflection(double lat, double dN_dlat, double dN_dlon) {
  Radii radii = radii_of_curvature(lat);
  // Metres per degree to metres per radian: divide by the degree in radians.
  double per_radian_lat = dN_dlat / degree;
  double per_radian_lon = dN_dlon / degree;
  // Rise over ground distance; the minus makes xi positive where N falls northward.
  double xi = -per_radian_lat / radii.meridian;
  // The parallel's radius shrinks toward the poles: at 60 degrees it is half of prime_vertical.
  double eta = -per_radian_lon / (radii.prime_vertical * std::cos(lat * degree));
  return {xi * arcseconds_per_radian, eta * arcseconds_per_radian};
}

}  // namespace zolvek::calculator
