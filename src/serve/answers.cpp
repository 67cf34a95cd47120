/*
 * Computes what a request asks of its points, either for a whole batch into column vectors or for
 * one point straight into the calculator's form. In the vectors NaN marks a missing answer, and
 * present() turns it into an empty optional on the way into a calculator::Answer. A batch is
 * answered whole by answer_batch first, and answer_at then picks out single rows, so both must be
 * given the same asked and batch.
 */
#include "serve/answers.h"

#include <cmath>
#include <limits>

#include "calculator/geodesy.h"

namespace zolvek::serve {
namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Also takes a float: it widens to double in the call, and a NaN stays a NaN.
std::optional<double> present(double value) {
  if (std::isnan(value)) return std::nullopt;
  return value;
}

// The height converted with the value N as the answer gives it (single
// precision); none without a value.
double converted(Height height, double given, float N) {
  // By the header's formulas h = 50 with N = 40 gives H = 10, and H = 10 gives back h = 50.
  if (std::isnan(N)) return NONE;
  return height == Height::h2H ? calculator::h2H(given, N) : calculator::H2h(given, N);
}

// The deflection from the surface's exact derivatives; none without a value.
calculator::Deflection deflection_at(const ModelSurface& surface, double lat, double lon) {
  const auto slope = surface.slope(lat, lon);
  if (!slope) return {NONE, NONE};
  return calculator::deflection(lat, slope->d_lat, slope->d_lon);
}

// Fills in the heights of `a` from the given height and the converted one.
void put_heights(calculator::Answer& a, Height height, double given, double converted) {
  if (height == Height::h2H) {
    // The given height is kept even where the point has no value and the converted one is missing.
    a.h = given;
    a.H = present(converted);
  } else if (height == Height::H2h) {
    a.H = given;
    a.h = present(converted);
  }
}

}  // namespace

Answers answer_batch(const Model& model, const Asked& asked, const Batch& batch) {
  const std::size_t n = batch.lat.size();
  Answers out;
  out.value.resize(n);
  model.surface.values(batch.lat, batch.lon, out.value);
  if (asked.height != Height::none) {
    out.height.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      // A height asked for needs one entry of batch.h for each point; the index is not checked.
      out.height[k] = converted(asked.height, batch.h[k], out.value[k]);
    }
  }
  if (asked.deflection) {
    // NaN is filled in first, so that the points skipped below keep it.
    out.xi.assign(n, NONE);
    out.eta.assign(n, NONE);
    for (std::size_t k = 0; k < n; ++k) {
      if (std::isnan(out.value[k])) continue;
      const calculator::Deflection d = deflection_at(model.surface, batch.lat[k], batch.lon[k]);
      out.xi[k] = d.xi;
      out.eta[k] = d.eta;
    }
  }
  if (model.sigma) {
    std::vector<float> sigma_N(n);
    model.sigma->values(batch.lat, batch.lon, sigma_N);
    out.sigma.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto sigma_h =
          batch.sigma_h.empty() ? std::nullopt : std::optional<double>(batch.sigma_h[k]);
      out.sigma[k] = calculator::answered_sigma(sigma_N[k], sigma_h)
                         .value_or(std::numeric_limits<double>::quiet_NaN());
    }
  }
  return out;
}

calculator::Answer answer_point(const Model& model, const Asked& asked, double lat, double lon,
                                double h) {
  calculator::Answer a;
  a.lat = lat;
  a.lon = lon;
  float N = std::numeric_limits<float>::quiet_NaN();
  if (asked.deflection) {
    // One evaluation gives the value and the slope.
    if (const auto slope = model.surface.slope(lat, lon)) {
      N = slope->value;
      const calculator::Deflection d = calculator::deflection(lat, slope->d_lat, slope->d_lon);
      a.xi = present(d.xi);
      a.eta = present(d.eta);
    }
  } else if (const auto value = model.surface.value(lat, lon)) {
    N = *value;
  }
  a.value = present(N);
  // With Height::none the result of the conversion is dropped, as put_heights then sets neither
  // field.
  put_heights(a, asked.height, h, converted(asked.height, h, N));
  if (model.sigma) {
    if (const auto sigma = model.sigma->value(lat, lon)) {
      a.sigma = calculator::answered_sigma(*sigma, std::nullopt);
    }
  }
  return a;
}

calculator::Layout layout_of(const Model& model, const Asked& asked) {
  // The conditions match those under which answer_batch fills its vectors; change them together.
  return {.heights = asked.height != Height::none,
          .deflection = asked.deflection,
          .sigma = model.sigma.has_value(),
          .decimals = -1,
          .single_value = true};
}

calculator::Answer answer_at(const Asked& asked, const Batch& batch, const Answers& answers,
                             std::size_t k) {
  calculator::Answer a;
  a.lat = batch.lat[k];
  a.lon = batch.lon[k];
  a.value = present(answers.value[k]);
  // Vectors that were not asked for are empty, so each is indexed only under the condition that
  // filled it.
  if (asked.height != Height::none) {
    put_heights(a, asked.height, batch.h[k], answers.height[k]);
  }
  if (asked.deflection) {
    a.xi = present(answers.xi[k]);
    a.eta = present(answers.eta[k]);
  }
  if (!answers.sigma.empty()) a.sigma = present(answers.sigma[k]);
  return a;
}

}  // namespace zolvek::serve
