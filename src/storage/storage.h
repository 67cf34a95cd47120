// The three storage blocks shared by the routines for the whole run. They are
// static, zero at start, and laid out in the stated order.
#pragma once

#include <algorithm>
#include <array>
#include <span>

namespace zolvek::storage {

inline constexpr int GRID_CAPACITY = 560;      // nodes per axis; leading dimension of FGRID
inline constexpr int KNOT_CAPACITY = 571;      // knots per axis
inline constexpr int COEF_CAPACITY = 313'600;  // spline coefficients (560 x 560)
inline constexpr int OBS_CAPACITY = 250'000;   // observations

struct Data2D {
  std::array<double, GRID_CAPACITY * GRID_CAPACITY> FGRID;  // (i, j) at (i-1) + 560 (j-1)
  std::array<double, GRID_CAPACITY> XAXIS;
  std::array<double, GRID_CAPACITY> YAXIS;
};

struct Valor2D {
  std::array<double, KNOT_CAPACITY> XKNOT;
  std::array<double, KNOT_CAPACITY> YKNOT;
  std::array<double, COEF_CAPACITY> XYCOEF;  // (i, j) at (i-1) + NX (j-1)
};

struct DataXYZ {
  std::array<float, OBS_CAPACITY> OBSLON;
  std::array<float, OBS_CAPACITY> OBSLAT;
  std::array<float, OBS_CAPACITY> OBSVAL;
};

// The first `count` elements of a storage array: the part that a build of
// the given sizes uses. A count beyond the array's capacity (which callers
// must not give) is kept within it, as is a negative one.
template <typename Array>
auto first(Array& array, long long count) {
  const long long capacity = static_cast<long long>(array.size());
  return std::span(array).first(static_cast<std::size_t>(std::clamp(count, 0LL, capacity)));
}

extern Data2D DATA_2D;
extern Valor2D VALOR_2D;
extern DataXYZ DATAXYZ;

}  // namespace zolvek::storage
