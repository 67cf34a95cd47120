// The batch of every caller that answers points of a grid window: the window
// test, the surface's values at the points inside, and their placement.
#pragma once

#include <cstddef>
#include <span>

#include "grid/grid.h"
#include "spline/search.h"
#include "spline/surface.h"

namespace zolvek::spline {

// What the window test makes of a point with a NaN coordinate.
enum class NaNCoordinate {
  // Outside the window: no value (the library).
  Outside,
  // Taken as on the first bound of its axis, so that the point goes to the
  // evaluation when its other coordinate lies within the window, and the
  // evaluation reports it (the query tool).
  Evaluated,
};

// The points tested and evaluated at once (a larger batch is taken in pieces
// of this size).
inline constexpr std::size_t WINDOW_BATCH = 128;

// VAL[k] = the surface's value at x = LON[k], y = LAT[k], rounded to single,
// for the points that Window::contains takes (a NaN coordinate as `nan`
// says); `outside` for the others, which are not evaluated and get no
// report. The evaluation's reports come in the order of the points. The
// three spans have one size. Returns the number of points evaluated.
std::size_t window_values(const Surface& surface, const grid::Window& window, NaNCoordinate nan,
                          std::span<const double> LAT, std::span<const double> LON,
                          std::span<float> VAL, float outside, SearchHint& hint);

}  // namespace zolvek::spline
