// The order pairs of ERROR2D: the residuals of one pair's model, and every
// pair built and evaluated on several threads.
#pragma once

#include <span>
#include <vector>

#include "calibration/selection.h"
#include "spline/search.h"
#include "spline/surface.h"

namespace zolvek::calibration {

struct OrderPair {
  int KX, KY;
};

// The pairs (2..KXMAX) x (2..KYMAX) in the order ERROR2D visits them: KX
// outer, KY inner. None when a maximum is below 2.
std::vector<OrderPair> order_pairs(int KXMAX, int KYMAX);

// The model at the first NOBS observations of DATAXYZ (x the longitude, y
// the latitude, both widened): each value goes to MODELV as a single and its
// residual into the running sum `mean` (add_residual); then the statistics
// (residual_statistics). `mean` is the caller's, so that a run ended by a
// report of the evaluation leaves it as far as it got.
Statistics pair_residuals(const spline::Surface& model, int NOBS, std::span<float> MODELV,
                          float& mean, spline::SearchHint& hint);

// Builds and evaluates the pairs on up to `threads` threads, each building
// into storage of its own (knots, coefficients and model values of one
// pair), with the grid of DATA_2D (NX x NY nodes, at most its capacity).
// Nothing is printed and the run never ends here: a pair for which the
// spline engine would report anything (or that fails in any other way) is
// given up, and so is every pair after it. Returns the statistics of the
// pairs before the first such pair, in order; they are bit for bit those
// of the pairs built one after the other.
std::vector<Statistics> statistics_in_parallel(int NX, int NY, int NOBS,
                                               std::span<const OrderPair> pairs, int threads);

}  // namespace zolvek::calibration
