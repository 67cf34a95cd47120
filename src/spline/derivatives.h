// The value of the spline surface and its exact first derivatives at a
// point, from the derivatives of the B-splines (not from differences of
// values), with one interval search and one basis evaluation per direction.
//
// The derivatives are in the surface's units per unit of x (degree of
// longitude) and per unit of y (degree of latitude). The surface is a
// polynomial on each knot cell; on an interior knot a point belongs to the
// interval on its right (as for the value), so it gets that piece's
// derivative, the one from the right where the derivative jumps (order 2,
// or order 1 where it is zero on both sides). On the right end of the domain
// the last interval is closed, so the point gets the last piece's derivative,
// the one from the left.
#pragma once

#include <span>

#include "spline/search.h"

namespace zolvek::spline {

struct ValueAndGradient {
  double value;  // DBS2VL's value, bit for bit
  double dx;     // the derivative along x
  double dy;     // the derivative along y
};

// The value and both derivatives at (X, Y), the arguments those of DBS2VL.
// The value is DBS2VL's bit for bit, with the same search hint kept in HINT.
// Bad arguments, a point outside the domain and a NaN coordinate get
// DBS2VL's own reports (a WARNING and the value 0.0 outside the domain) and
// the derivatives 0.0. The knots and coefficients are only read: threads
// with hints of their own may evaluate one surface at once.
ValueAndGradient value_and_gradient(double X, double Y, int KXORD, int KYORD,
                                    std::span<const double> XKNOT, std::span<const double> YKNOT,
                                    int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
                                    SearchHint& HINT);

// value[i], dx[i], dy[i] = value_and_gradient(x[i], y[i], ...) bit for bit,
// each point's reports in the order of the points; the five spans have one
// size (std::invalid_argument otherwise). For orders 3 x 3 the points inside
// the domain are evaluated several at once, in the widest vector lanes that
// the processor has.
void values_and_gradients(std::span<const double> x, std::span<const double> y,
                          std::span<double> value, std::span<double> dx, std::span<double> dy,
                          int KXORD, int KYORD, std::span<const double> XKNOT,
                          std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                          std::span<const double> BSCOEF, SearchHint& HINT);

// The same into out[i], the three spans of one size.
void values_and_gradients(std::span<const double> x, std::span<const double> y,
                          std::span<ValueAndGradient> out, int KXORD, int KYORD,
                          std::span<const double> XKNOT, std::span<const double> YKNOT, int NXCOEF,
                          int NYCOEF, std::span<const double> BSCOEF, SearchHint& HINT);

}  // namespace zolvek::spline
