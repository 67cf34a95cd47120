// A served model: its name, the base name of its file, the surface fitted
// to it and, when --sigma gave one, the surface of its standard deviation.
// The value forms are the library's (zolvek::Surface) over a model of any
// file: single-precision values, none outside the window or in a hole.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "spline/model.h"
#include "spline/surface.h"
#include "zolvek/window.h"

namespace zolvek::serve {

// The surface of one fitted model; copies share the model.
class ModelSurface {
 public:
  explicit ModelSurface(spline::Model model);

  // The window of the model's grid (every longitude for a global model).
  const Window& window() const { return fitted_->window; }
  const spline::Model& model() const { return fitted_->model; }

  // The value at (lat, lon) rounded to single precision; nothing outside
  // the window or where the point's support touches a hole.
  std::optional<float> value(double lat, double lon) const;

  // out[k] = value(lat[k], lon[k]), a quiet NaN for no value; the spans have
  // one size. Returns the number of points inside the window.
  std::size_t values(std::span<const double> lat, std::span<const double> lon,
                     std::span<float> out) const;

  // The value as value() gives it and the exact first derivatives in the
  // model's units per degree of latitude and of longitude; nothing where
  // value() gives nothing.
  struct Slope {
    float value;
    double d_lat;
    double d_lon;
  };
  std::optional<Slope> slope(double lat, double lon) const;

 private:
  // The surface views the model's own storage, so both stay in one place.
  struct Fitted {
    explicit Fitted(spline::Model built);
    spline::Model model;
    spline::Surface surface;
    Window window;
  };
  std::shared_ptr<const Fitted> fitted_;
};

struct Model {
  std::string name;
  std::string source;  // the file's base name, never its folder
  ModelSurface surface;
  std::optional<ModelSurface> sigma;
};

}  // namespace zolvek::serve
