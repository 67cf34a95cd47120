// The second step of the tuned way for orders 3 x 3: the guesses of both
// directions.
#include "spline/evaluate_3x3.h"

#include <span>

namespace zolvek::spline::evaluation {

// Guesses both intervals from the hint's scales and checks them against the knots; a miss in
// either direction hands the point to general_value.
double guessed_value(double X, double Y, std::span<const double> XKNOT,
                     std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                     std::span<const double> BSCOEF, SearchHint& hint) {
  const double* tx = XKNOT.data();
  const double* ty = YKNOT.data();
  const Pair z{X, Y};
  const Pair offset = bspline::guess_offset(
      z, Pair{tx[FIRST + 1], ty[FIRST + 1]}, Pair{hint.x.scale, hint.y.scale},
      Pair{static_cast<double>(NXCOEF - 1 - FIRST), static_cast<double>(NYCOEF - 1 - FIRST)});
  // The offset is within [0, last] even for a NaN, so the cast is defined and tx[lx + 1] exists:
  // NXCOEF = 10 gives offsets 0 to 7, lx 2 to 9.
  const int lx = FIRST + static_cast<int>(offset[0]);
  const int ly = FIRST + static_cast<int>(offset[1]);
  if (all_lanes(bspline::holds(Pair{tx[lx], ty[ly]}, z, Pair{tx[lx + 1], ty[ly + 1]}))) [[likely]] {
    // Saved only once both directions hold, so a miss reaches general_value with the hint
    // unchanged.
    bspline::save_interval(lx, hint.x);
    bspline::save_interval(ly, hint.y);
    return value_at({tx, ty, BSCOEF.data(), NXCOEF, NYCOEF}, X, Y, lx, ly, THREE, THREE, {});
  }
  return general_value(X, Y, 3, 3, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
}

}  // namespace zolvek::spline::evaluation
