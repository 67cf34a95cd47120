// The window test, the evaluation and the placement of a batch of points.
#include "spline/window_values.h"

#include <algorithm>
#include <array>

namespace zolvek::spline {
namespace {

template <NaNCoordinate NAN_RULE, bool GLOBAL>
std::size_t values_of(const Surface& surface, const grid::Window& window,
                      std::span<const double> LAT, std::span<const double> LON,
                      std::span<float> VAL, float outside, SearchHint& hint) {
  constexpr std::size_t MOST = WINDOW_BATCH;
  std::array<double, MOST> x, y, value;
  std::array<std::size_t, MOST> inside;
  std::size_t evaluated = 0;
  for (std::size_t done = 0; done < LAT.size(); done += MOST) {
    const std::size_t n = std::min(MOST, LAT.size() - done);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double lat = LAT[done + i];
      const double lon = GLOBAL ? surface.longitude(LON[done + i]) : LON[done + i];
      VAL[done + i] = outside;
      const bool taken = NAN_RULE == NaNCoordinate::Evaluated ? !window.beyond(lat, lon)
                                                              : window.contains(lat, lon);
      if (taken) {
        x[k] = lon;
        y[k] = lat;
        inside[k++] = done + i;
      }
    }
    surface.reduced_values(std::span(x).first(k), std::span(y).first(k), std::span(value).first(k),
                           hint);
    for (std::size_t j = 0; j < k; ++j) VAL[inside[j]] = static_cast<float>(value[j]);
    evaluated += k;
  }
  return evaluated;
}

}  // namespace

std::size_t window_values(const Surface& surface, const grid::Window& window, NaNCoordinate nan,
                          std::span<const double> LAT, std::span<const double> LON,
                          std::span<float> VAL, float outside, SearchHint& hint) {
  if (surface.global()) {
    if (nan == NaNCoordinate::Evaluated) {
      return values_of<NaNCoordinate::Evaluated, true>(surface, window, LAT, LON, VAL, outside,
                                                       hint);
    }
    return values_of<NaNCoordinate::Outside, true>(surface, window, LAT, LON, VAL, outside, hint);
  }
  if (nan == NaNCoordinate::Evaluated) {
    return values_of<NaNCoordinate::Evaluated, false>(surface, window, LAT, LON, VAL, outside,
                                                      hint);
  }
  return values_of<NaNCoordinate::Outside, false>(surface, window, LAT, LON, VAL, outside, hint);
}

}  // namespace zolvek::spline
