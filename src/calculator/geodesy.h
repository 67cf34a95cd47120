// Heights, their uncertainty and the deflection of the vertical from the
// geoid's value N and gradient at a point, on the GRS80 ellipsoid.
#pragma once

#include <optional>

namespace zolvek::calculator {

// GRS80: semi-major axis a (m) and flattening f.
inline constexpr double grs80_a = 6378137.0;
inline constexpr double grs80_f = 1.0 / 298.257222101;

// Orthometric height from ellipsoidal: H = h - N; and back: h = H + N.
double h2H(double h, double N);
double H2h(double H, double N);

// The standard deviation of a sum or difference of two independent values:
// sqrt(a^2 + b^2), as std::hypot (no overflow or underflow on the way).
double combined_sigma(double sigma_a, double sigma_b);

// The standard deviation answered: sigma_N, the value of the model's
// uncertainty grid at the point, or with a height's sigma_h that of the
// height computed from it. None where sigma_N is NaN or negative: a spline
// through a grid of standard deviations may dip below zero near a sharp
// change, and no clamped zero claims an exact value there.
std::optional<double> answered_sigma(float sigma_N, std::optional<double> sigma_h);

// The radii of curvature of GRS80 at latitude `lat` (degrees), in metres:
// the meridian's M = a (1 - e^2) / W^3 and the prime vertical's N' = a / W,
// W = sqrt(1 - e^2 sin^2 lat), e^2 = f (2 - f).
struct Radii {
  double meridian = 0.0;
  double prime_vertical = 0.0;
};
Radii radii_of_curvature(double lat);

// The deflection of the vertical in arcseconds: xi (north-south) and eta
// (east-west).
struct Deflection {
  double xi = 0.0;
  double eta = 0.0;
};

// From the latitude (degrees) and the geoid's gradient in metres per degree
// of latitude and of longitude: xi = -(dN/dphi) / M, eta = -(dN/dlambda) /
// (N' cos phi), the derivatives taken per radian (180 / pi times the ones per
// degree) and the angles turned into arcseconds (180 / pi * 3600). At the
// poles cos phi vanishes and eta is not defined (it grows as 1 / cos phi).
Deflection deflection(double lat, double dN_dlat, double dN_dlon);

}  // namespace zolvek::calculator
