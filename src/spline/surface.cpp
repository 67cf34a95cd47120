// The built model's face.
#include "spline/surface.h"

#include <cstddef>
#include <stdexcept>

#include "spline/evaluate_batch.h"

namespace zolvek::spline {
namespace {

thread_local SearchHint thread_hint;

}  // namespace

double Surface::operator()(double x, double y) const {
  return (*this)(x, y, thread_hint);
}

void Surface::values(std::span<const double> x, std::span<const double> y, std::span<double> out,
                     SearchHint& hint) const {
  if (x.size() != y.size() || x.size() != out.size()) {
    throw std::invalid_argument("spline::Surface::values: spans of different sizes");
  }
  if (kx_ == 3 && ky_ == 3 && nx_ >= 3 && ny_ >= 3) {
    evaluation::values_3x3(evaluation::widest_lanes(), x, y, out, xknot_, yknot_, nx_, ny_, coef_,
                           hint);
    return;
  }
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = (*this)(x[i], y[i], hint);
}

void Surface::values(std::span<const double> x, std::span<const double> y,
                     std::span<double> out) const {
  values(x, y, out, thread_hint);
}

}  // namespace zolvek::spline
