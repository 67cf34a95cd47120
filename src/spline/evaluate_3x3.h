// The tuned way of the evaluation for orders 3 x 3, the tool's: along a path
// of points both saved intervals hold the point; else the guesses of both
// directions, made and checked at once; else the general way.
#pragma once

#include <span>
#include <type_traits>

#include "spline/evaluation.h"

namespace zolvek::spline::evaluation {

inline constexpr std::integral_constant<int, 3> THREE;
// The first interval of order 3 (counted from 0); the last is NXCOEF - 1.
inline constexpr int FIRST = 2;

// The two intervals guessed at once, x in lane 0 and y in lane 1, taken when
// both hold the point; anything else (reports and full interval searches
// included) goes the general way.
[[gnu::noinline]] double guessed_value(double X, double Y, std::span<const double> XKNOT,
                                       std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                                       std::span<const double> BSCOEF, SearchHint& hint);

// Whether the interval saved for a direction, where the last point lay too,
// holds z.
[[gnu::always_inline]] inline bool in_saved_interval(const double* t, double z, int last,
                                                     const Search& search) {
  const int i = search.saved;
  return search.along && i >= FIRST && i <= last && bspline::holds(t[i], z, t[i + 1]);
}

// The shortcuts take a point only where the rule's intervals, not closed
// outward, hold it: they have not tested the domain, and such a point lies
// inside it (its right end itself, a NaN and every point outside go the
// general way, which reports them). The saved intervals are the shortest
// way, a leaf with few registers.
[[gnu::always_inline]] inline double value_3x3(double X, double Y, std::span<const double> XKNOT,
                                               std::span<const double> YKNOT, int NXCOEF,
                                               int NYCOEF, std::span<const double> BSCOEF,
                                               SearchHint& hint) {
  if (in_saved_interval(XKNOT.data(), X, NXCOEF - 1, hint.x) &&
      in_saved_interval(YKNOT.data(), Y, NYCOEF - 1, hint.y)) [[likely]] {
    return value_at({XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF}, X, Y, hint.x.saved,
                    hint.y.saved, THREE, THREE, {});
  }
  return guessed_value(X, Y, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
}

}  // namespace zolvek::spline::evaluation
