// The order pairs of ERROR2D: the residuals of one pair's model, and those
// of every pair, on one thread or several.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "calibration/selection.h"
#include "grid/grid.h"
#include "spline/search.h"
#include "spline/surface.h"

namespace zolvek::calibration {

struct OrderPair {
  int KX, KY;
};

// The pairs (2..KXMAX) x (2..KYMAX) in the order ERROR2D visits them: KX
// outer, KY inner. None when a maximum is below 2.
std::vector<OrderPair> order_pairs(int KXMAX, int KYMAX);

// The model's value at observation i of DATAXYZ: x the longitude, y the
// latitude, both widened.
double observation_value(const spline::Surface& model, int i, spline::SearchHint& hint);

// The residual statistics of one pair: the model of orders (KX, KY) on the
// grid built by INTERPOL_2D, its values at the first NOBS observations of
// DATAXYZ (x the longitude, y the latitude, both widened) into MODELV as
// singles, each residual added to the running sum (add_residual), then
// residual_statistics. The reports of the build and the evaluation as the
// spline operations give them.
Statistics pair_statistics(const std::shared_ptr<const grid::Grid>& grid, OrderPair pair, int NOBS,
                           std::span<float> MODELV);

// The statistics of every pair, in order, each bit for bit as
// pair_statistics gives it, with every report printed as the pairs one after
// the other print them (and the end of the run they may bring). On several
// `threads` the pairs are first built and evaluated at once, quietly: a pair
// for which the spline engine would report anything (or that fails in any
// other way) is given up there, and from the first pair given up they go
// one after the other.
std::vector<Statistics> pairs_statistics(const std::shared_ptr<const grid::Grid>& grid, int NOBS,
                                         std::span<const OrderPair> pairs, int threads);

}  // namespace zolvek::calibration
