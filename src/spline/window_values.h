// The batch of every caller that answers points of a grid window: the window
// test, the surface's values at the points inside, and their placement.
#pragma once

#include <cstddef>
#include <span>

#include "grid/grid.h"
#include "spline/search.h"
#include "spline/surface.h"

namespace zolvek::spline {

// What a batch makes of a point with a NaN coordinate, which the window
// test (Window::beyond) finds beyond no bound.
enum class NaNCoordinate {
  // No value (Window::contains; the library).
  Outside,
  // Evaluated when its other coordinate lies beyond no bound: the
  // evaluation reports it (the query tool).
  Evaluated,
};

// The points tested and evaluated at once (a larger batch is taken in pieces
// of this size).
inline constexpr std::size_t WINDOW_BATCH = 128;

// VAL[k] = the surface's value at x = LON[k], y = LAT[k], rounded to single,
// for the points beyond no bound of the window (a global surface's
// longitudes first reduced into its circle; pass Model::window(), which
// takes every longitude of a global model) (a NaN coordinate as `nan`
// says); `outside` for the others, which are not evaluated and get no
// report. A point whose support touches a hole gets NaN. The evaluation's
// reports come in the order of the points. The
// three spans have one size. Returns the number of points evaluated.
std::size_t window_values(const Surface& surface, const grid::Window& window, NaNCoordinate nan,
                          std::span<const double> LAT, std::span<const double> LON,
                          std::span<float> VAL, float outside, SearchHint& hint);

// window_values with the gradient: VAL[k] the same value bit for bit, and
// DLAT[k] and DLON[k] the surface's derivatives there along y (per degree of
// latitude) and along x (per degree of longitude), as value_and_gradient
// gives them; `outside` in all three for the points not evaluated. A point
// whose support touches a hole gets NaN in all three. The five spans have
// one size. Returns the number of points evaluated.
std::size_t window_values_and_gradients(const Surface& surface, const grid::Window& window,
                                        NaNCoordinate nan, std::span<const double> LAT,
                                        std::span<const double> LON, std::span<float> VAL,
                                        std::span<double> DLAT, std::span<double> DLON,
                                        float outside, SearchHint& hint);

}  // namespace zolvek::spline
