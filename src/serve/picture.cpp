/*
 * Draws a model as a coloured PNG and keeps the result. draw_picture lays a grid of pixel centres
 * over the extent, asks the surface for all values in one call, scales the finite ones between
 * their lowest and highest onto the ramp and passes the RGBA bytes to png_rgba. Pictures calls it
 * at most once with success for each entry, on first request, under that entry's once_flag.
 */
#include "serve/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "serve/png.h"

namespace zolvek::serve {
namespace {

struct Colour {
  double red, green, blue;
};

// A ramp from dark blue through green to yellow, even in lightness, so that
// the values' order reads from the picture alone; linear between stops.
constexpr std::array<Colour, 5> RAMP{{
    {68, 1, 84},
    {59, 82, 139},
    {33, 145, 140},
    {94, 201, 98},
    {253, 231, 37},
}};

// The ramp's colour at `t` from 0 to 1, as RGBA.
std::array<std::uint8_t, 4> ramp(double t) {
  const double at = std::clamp(t, 0.0, 1.0) * (RAMP.size() - 1);
  // Capped at the last but one stop so that below + 1 exists: t = 1 gives at = 4, below = 3 and f
  // = 1, the last colour. For t = 0.6, at = 2.4, and red is 33 + 61 * 0.4, rounded to 57.
  const std::size_t below = std::min(static_cast<std::size_t>(at), RAMP.size() - 2);
  const double f = at - static_cast<double>(below);
  const Colour& a = RAMP[below];
  const Colour& b = RAMP[below + 1];
  const auto mix = [f](double x, double y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), 255};
}

}  // namespace

// The longer side gets PICTURE_SIDE: an extent 10 degrees wide and 4 high gives 800 x 320. A very
// thin one still gets one pixel across.
PictureSize picture_size(const Window& window) {
  const double width = static_cast<double>(window.lon_max) - window.lon_min;
  const double height = static_cast<double>(window.lat_max) - window.lat_min;
  const auto shorter = [](double ratio) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(PICTURE_SIDE * ratio)));
  };
  if (width >= height) return {PICTURE_SIDE, shorter(height / width)};
  return {shorter(width / height), PICTURE_SIDE};
}

std::string draw_picture(const ModelSurface& surface) {
  // The grid's own bounds, not surface.window(), which takes in every longitude for a global
  // model.
  const Window w = surface.model().grid->window();
  const auto [columns, rows] = picture_size(w);
  const std::size_t count = columns * rows;
  std::vector<double> lat(count);
  std::vector<double> lon(count);
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t k = row * columns + column;
      lat[k] = w.lat_max - (static_cast<double>(row) + 0.5) / static_cast<double>(rows) *
                               (static_cast<double>(w.lat_max) - w.lat_min);
      lon[k] = w.lon_min + (static_cast<double>(column) + 0.5) / static_cast<double>(columns) *
                               (static_cast<double>(w.lon_max) - w.lon_min);
    }
  }
  std::vector<float> values(count);
  surface.values(lat, lon, values);

  // Infinities give way to the first finite value. If there is none, high stays below low, range
  // is 0 and the picture is wholly transparent.
  float low = INFINITY;
  float high = -INFINITY;
  for (const float v : values) {
    if (std::isfinite(v)) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // One value everywhere: the ramp's middle.
  const double range = high > low ? static_cast<double>(high) - low : 0.0;
  std::vector<std::uint8_t> rgba(count * 4, 0);  // transparent where no value
  for (std::size_t k = 0; k < count; ++k) {
    if (!std::isfinite(values[k])) continue;
    const double t = range > 0 ? (static_cast<double>(values[k]) - low) / range : 0.5;
    std::ranges::copy(ramp(t), rgba.begin() + static_cast<std::ptrdiff_t>(k * 4));
  }
  return png_rgba(columns, rows, rgba);
}

Pictures::Pictures(const std::vector<Model>& models) {
  for (const Model& model : models) {
    // A once_flag can be neither copied nor moved, so each entry has its own allocation and the
    // vector may grow around it.
    entries_.push_back(std::unique_ptr<Entry>(new Entry{model.name, model.surface, {}, {}}));
  }
}

const std::string* Pictures::png(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry->name != name) continue;
    // Threads that ask for the same picture wait here for the one drawing it. If drawing throws,
    // the flag stays unset and the next request tries again.
    std::call_once(entry->drawn, [&e = *entry] { e.png = draw_picture(e.surface); });
    return &entry->png;
  }
  return nullptr;
}

}  // namespace zolvek::serve
