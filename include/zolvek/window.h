// The window of a grid: the bounds within which its surface has values.
#pragma once

namespace zolvek {

// The first and last node rows and columns of the grid as single-precision
// bounds, included; the north and east bounds can fall just short of the
// last node row and column (for the program's grid 43.974998 and 3.9750001).
struct Window {
  float lat_min;
  float lat_max;
  float lon_min;
  float lon_max;

  // The window test: whether a coordinate lies beyond a bound, each compared
  // with the exact value of the single-precision bound. A NaN coordinate
  // lies beyond none: what it means is the caller's.
  constexpr bool beyond(double lat, double lon) const {
    return lat > lat_max || lat < lat_min || lon < lon_min || lon > lon_max;
  }

  // Whether the surface has a value at (lat, lon): no coordinate beyond a
  // bound, and neither a NaN.
  constexpr bool contains(double lat, double lon) const {
    return !beyond(lat, lon) && lat == lat && lon == lon;
  }
};

}  // namespace zolvek
