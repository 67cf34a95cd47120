// The built model's one face: a tensor-product spline surface of orders
// (kx, ky) on nx x ny coefficients, evaluated as surface(x, y), x the
// longitude and y the latitude.
//
// A Surface is a view: it reads knots and coefficients that it does not own
// (those of a Model, model.h), which must outlive it. Evaluation only reads them, so
// any number of threads may evaluate one Surface at once. What is not shared
// is the interval search's hint (where the last search of each direction
// ended): a caller passes a SearchHint of its own, or operator()(x, y) uses
// one that belongs to the calling thread. The hint only makes nearby points
// cheap; no value depends on it or on the order of the calls.
//
// Values are DBS2VL's: a point outside the domain (or a NaN coordinate) gets
// its WARNING on standard output and 0.0. The surface of a global model
// first reduces every longitude into its circle (Longitudes), so that every
// longitude lies in its domain; a point whose support touches a hole of the
// model's grid has the value NaN (model.h).
#pragma once

#include <span>

#include "spline/derivatives.h"
#include "spline/model.h"
#include "spline/search.h"
#include "spline/spline.h"

namespace zolvek::spline {

class Surface {
 public:
  // The surface of orders (kx, ky) on nx x ny coefficients (leading
  // dimension nx) and the knots nx + kx along x and ny + ky along y.
  Surface(int nx, int ny, int kx, int ky, std::span<const double> xknot,
          std::span<const double> yknot, std::span<const double> coef)
      : nx_(nx), ny_(ny), kx_(kx), ky_(ky), xknot_(xknot), yknot_(yknot), coef_(coef) {}

  // The surface of a model, with the model's rule for longitudes.
  explicit Surface(const Model& model)
      : Surface(model.NX(), model.NY(), model.KX, model.KY, model.XKNOT, model.YKNOT,
                model.XYCOEF) {
    longitudes_ = model.longitudes;
  }

  // The x at which the surface is evaluated for longitude x: reduced into
  // the circle of a global model, x itself otherwise.
  double longitude(double x) const { return longitudes_(x); }
  bool global() const { return longitudes_.global; }

  // The value at (x, y), the search hint the caller's.
  double operator()(double x, double y, SearchHint& hint) const {
    return DBS2VL(longitude(x), y, kx_, ky_, xknot_, yknot_, nx_, ny_, coef_, hint);
  }

  // The value at (x, y), the search hint the calling thread's.
  double operator()(double x, double y) const;

  // out[i] = (*this)(x[i], y[i], hint) bit for bit, each point's WARNING in
  // the order of the points; the three spans have one size
  // (std::invalid_argument otherwise). For orders 3 x 3 the points inside
  // the domain are evaluated several at once where the processor allows.
  void values(std::span<const double> x, std::span<const double> y, std::span<double> out,
              SearchHint& hint) const;

  // The same, the search hint the calling thread's.
  void values(std::span<const double> x, std::span<const double> y, std::span<double> out) const;

  // values() at longitudes x already reduced by longitude().
  void reduced_values(std::span<const double> x, std::span<const double> y, std::span<double> out,
                      SearchHint& hint) const;

  // The value and its derivatives along x and y at (x, y):
  // spline::value_and_gradient's (derivatives.h), the value the one of
  // (*this)(x, y, hint) bit for bit.
  ValueAndGradient value_and_gradient(double x, double y, SearchHint& hint) const {
    return spline::value_and_gradient(longitude(x), y, kx_, ky_, xknot_, yknot_, nx_, ny_, coef_,
                                      hint);
  }

  // The same for points at longitudes x already reduced by longitude(), into
  // value[i], dx[i], dy[i], the points inside the domain several at once
  // where the processor allows; the five spans have one size
  // (std::invalid_argument otherwise).
  void reduced_values_and_gradients(std::span<const double> x, std::span<const double> y,
                                    std::span<double> value, std::span<double> dx,
                                    std::span<double> dy, SearchHint& hint) const {
    spline::values_and_gradients(x, y, value, dx, dy, kx_, ky_, xknot_, yknot_, nx_, ny_, coef_,
                                 hint);
  }

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  int kx() const { return kx_; }
  int ky() const { return ky_; }
  std::span<const double> xknot() const { return xknot_; }
  std::span<const double> yknot() const { return yknot_; }
  std::span<const double> coef() const { return coef_; }

 private:
  int nx_, ny_, kx_, ky_;
  std::span<const double> xknot_, yknot_, coef_;
  Longitudes longitudes_;
};

}  // namespace zolvek::spline
