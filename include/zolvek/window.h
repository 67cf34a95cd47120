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

  // Whether the surface has a value at (lat, lon): both coordinates within
  // the bounds, each compared with the exact value of the single-precision
  // bound. A NaN coordinate lies outside.
  constexpr bool contains(double lat, double lon) const {
    return lat >= lat_min && lat <= lat_max && lon >= lon_min && lon <= lon_max;
  }
};

}  // namespace zolvek
