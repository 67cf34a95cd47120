#include "serve/model.h"

#include <cmath>
#include <limits>
#include <utility>

#include "spline/derivatives.h"
#include "spline/window_values.h"

namespace zolvek::serve {

ModelSurface::Fitted::Fitted(spline::Model built)
    : model(std::move(built)), surface(model), window(model.window()) {}

ModelSurface::ModelSurface(spline::Model model)
    : fitted_(std::make_shared<const Fitted>(std::move(model))) {}

std::optional<float> ModelSurface::value(double lat, double lon) const {
  float value = 0.0F;
  values(std::span(&lat, 1), std::span(&lon, 1), std::span(&value, 1));
  if (std::isnan(value)) return std::nullopt;
  return value;
}

std::size_t ModelSurface::values(std::span<const double> lat, std::span<const double> lon,
                                 std::span<float> out) const {
  // A hint of its own for each call: it only makes nearby points cheap.
  spline::SearchHint hint;
  return spline::window_values(fitted_->surface, fitted_->window, spline::NaNCoordinate::Outside,
                               lat, lon, out, std::numeric_limits<float>::quiet_NaN(), hint);
}

std::optional<ModelSurface::Slope> ModelSurface::slope(double lat, double lon) const {
  if (!fitted_->window.contains(lat, lon)) return std::nullopt;
  const spline::Surface& s = fitted_->surface;
  spline::SearchHint hint;
  // x is the longitude, y the latitude; the value is the value path's bit for bit.
  const spline::ValueAndGradient at = spline::value_and_gradient(
      s.longitude(lon), lat, s.kx(), s.ky(), s.xknot(), s.yknot(), s.nx(), s.ny(), s.coef(), hint);
  const auto value = static_cast<float>(at.value);
  if (std::isnan(value)) return std::nullopt;
  return Slope{value, at.dy, at.dx};
}

}  // namespace zolvek::serve
