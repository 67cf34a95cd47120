// The built model's face.
#include "spline/surface.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

#include "spline/evaluate_batch.h"

namespace zolvek::spline {
namespace {

// Shared by all surfaces that this thread evaluates without a hint of its own; changing from one
// surface to another affects the cost of the search, not the values.
thread_local SearchHint thread_hint;

}  // namespace

double Surface::operator()(double x, double y) const {
  return (*this)(x, y, thread_hint);
}

void Surface::values(std::span<const double> x, std::span<const double> y, std::span<double> out,
                     SearchHint& hint) const {
  // Checked before anything is written, so a mismatch leaves `out` untouched.
  if (x.size() != y.size() || x.size() != out.size()) {
    throw std::invalid_argument("spline::Surface::values: spans of different sizes");
  }
  if (!global()) return reduced_values(x, y, out, hint);
  // Longitudes are reduced piece by piece into a fixed array on the stack, without allocating: 600
  // points go as 256, 256 and 88. The hint carries over from piece to piece.
  constexpr std::size_t PIECE = 256;
  std::array<double, PIECE> reduced;
  for (std::size_t done = 0; done < x.size(); done += PIECE) {
    const std::size_t n = std::min(PIECE, x.size() - done);
    for (std::size_t i = 0; i < n; ++i) reduced[i] = longitude(x[done + i]);
    reduced_values(std::span(reduced).first(n), y.subspan(done, n), out.subspan(done, n), hint);
  }
}

void Surface::reduced_values(std::span<const double> x, std::span<const double> y,
                             std::span<double> out, SearchHint& hint) const {
  // Without batch lanes for these orders and sizes, the points go one by one through DBS2VL below,
  // in order, which also keeps their warnings in order.
  if (evaluation::batch_lanes(kx_, ky_, nx_, ny_)) {
    evaluation::values_3x3(evaluation::widest_lanes(), x, y, out, xknot_, yknot_, nx_, ny_, coef_,
                           hint);
    return;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    out[i] = DBS2VL(x[i], y[i], kx_, ky_, xknot_, yknot_, nx_, ny_, coef_, hint);
  }
}

void Surface::values(std::span<const double> x, std::span<const double> y,
                     std::span<double> out) const {
  values(x, y, out, thread_hint);
}

}  // namespace zolvek::spline
