// What a request asks of each point beyond its value, and the answers of a
// batch of points in the calculator's columns: the value, the height
// converted, the deflection of the vertical and the standard deviation.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "calculator/formats.h"
#include "serve/model.h"

namespace zolvek::serve {

// height=h2H: an ellipsoidal height in, the orthometric one out (H = h - N);
// height=H2h: the orthometric one in, the ellipsoidal out (h = H + N).
enum class Height { none, h2H, H2h };

struct Asked {
  Height height = Height::none;
  bool deflection = false;
};

// The points of a request: the heights (with a height asked for) and their
// standard deviations (empty when not given) beside the coordinates.
struct Batch {
  std::span<const double> lat = {};
  std::span<const double> lon = {};
  std::span<const double> h = {};
  std::span<const double> sigma_h = {};
};

// The answers of a batch, one entry a point in each vector that the request
// asked for (the others empty); NaN where a point has no answer (outside
// the window, in a hole, or outside the σ model's).
struct Answers {
  std::vector<float> value;
  std::vector<double> height;  // H for h2H, h for H2h
  std::vector<double> xi;      // arcseconds
  std::vector<double> eta;
  std::vector<double> sigma;  // σN, or σH where σh is given
};

Answers answer_batch(const Model& model, const Asked& asked, const Batch& batch);

// One point's answer in the calculator's form; `h` is the height given
// with a height asked for.
calculator::Answer answer_point(const Model& model, const Asked& asked, double lat, double lon,
                                double h);

// The calculator's columns that the request fills in.
calculator::Layout layout_of(const Model& model, const Asked& asked);

// Point k of the batch and its answers in the calculator's form.
calculator::Answer answer_at(const Asked& asked, const Batch& batch, const Answers& answers,
                             std::size_t k);

}  // namespace zolvek::serve
