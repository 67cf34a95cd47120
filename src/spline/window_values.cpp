// The window test, the evaluation and the placement of a batch of points.
#include "spline/window_values.h"

#include <algorithm>
#include <array>

namespace zolvek::spline {
namespace {

// Where a batch puts its results: the values, and with gradients the
// derivatives along latitude and longitude.
struct Results {
  // Indexed like the input points; the derivative spans stay empty when no gradients are asked
  // for.
  std::span<float> VAL;
  std::span<double> DLAT;
  std::span<double> DLON;
};

// Works in batches of at most WINDOW_BATCH points: gathers those that pass the window test into x
// and y, evaluates them together, then scatters the results to their own places. The number of
// points is LAT's size; the other spans are indexed without a check and must be at least as long.
// The choices are template parameters, so the loops don't test them for each point.
template <NaNCoordinate NAN_RULE, bool GLOBAL, bool GRADIENT>
std::size_t values_of(const Surface& surface, const grid::Window& window,
                      std::span<const double> LAT, std::span<const double> LON, const Results& out,
                      float outside, SearchHint& hint) {
  constexpr std::size_t MOST = WINDOW_BATCH;
  // Left uninitialised: only the first k elements are used in a batch. x holds longitudes and y
  // latitudes, the reverse of the argument order.
  std::array<double, MOST> x, y, value, dx, dy;
  std::array<std::size_t, MOST> inside;
  std::size_t evaluated = 0;
  for (std::size_t done = 0; done < LAT.size(); done += MOST) {
    const std::size_t n = std::min(MOST, LAT.size() - done);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double lat = LAT[done + i];
      // Reduced before the window test, and the same reduced value is evaluated later, which is
      // why the reduced_ methods are called below.
      const double lon = GLOBAL ? surface.longitude(LON[done + i]) : LON[done + i];
      // Every point gets the outside value first; those taken are overwritten after the
      // evaluation.
      out.VAL[done + i] = outside;
      if constexpr (GRADIENT) out.DLAT[done + i] = out.DLON[done + i] = outside;
      const bool taken = NAN_RULE == NaNCoordinate::Evaluated ? !window.beyond(lat, lon)
                                                              : window.contains(lat, lon);
      if (taken) {
        x[k] = lon;
        y[k] = lat;
        // Keeps the place in the whole input, not in the batch. If points 0 and 2 of a batch are
        // taken, k is 2 and value[1] goes to done + 2.
        inside[k++] = done + i;
      }
    }
    const auto first = [k](auto& a) { return std::span(a).first(k); };
    if constexpr (GRADIENT) {
      surface.reduced_values_and_gradients(first(x), first(y), first(value), first(dx), first(dy),
                                           hint);
    } else {
      surface.reduced_values(first(x), first(y), first(value), hint);
    }
    for (std::size_t j = 0; j < k; ++j) {
      // Values are narrowed to float, while the derivatives keep double precision.
      out.VAL[inside[j]] = static_cast<float>(value[j]);
      if constexpr (GRADIENT) {
        // dy is the derivative along y, the latitude, and so goes to DLAT.
        out.DLAT[inside[j]] = dy[j];
        out.DLON[inside[j]] = dx[j];
      }
    }
    // Counts points taken by the window test, including those whose value is NaN because of a
    // hole.
    evaluated += k;
  }
  return evaluated;
}

// values_of for the surface's rule for longitudes and the NaN rule.
template <bool GRADIENT>
std::size_t batch_of(const Surface& surface, const grid::Window& window, NaNCoordinate nan,
                     std::span<const double> LAT, std::span<const double> LON, const Results& out,
                     float outside, SearchHint& hint) {
  constexpr auto EVALUATED = NaNCoordinate::Evaluated, OUTSIDE = NaNCoordinate::Outside;
  // The flag must come from the surface itself: values_of with GLOBAL false would hand unreduced
  // longitudes of a global model to the reduced_ methods.
  if (surface.global()) {
    return nan == EVALUATED
               ? values_of<EVALUATED, true, GRADIENT>(surface, window, LAT, LON, out, outside, hint)
               : values_of<OUTSIDE, true, GRADIENT>(surface, window, LAT, LON, out, outside, hint);
  }
  return nan == EVALUATED
             ? values_of<EVALUATED, false, GRADIENT>(surface, window, LAT, LON, out, outside, hint)
             : values_of<OUTSIDE, false, GRADIENT>(surface, window, LAT, LON, out, outside, hint);
}

}  // namespace

std::size_t window_values(const Surface& surface, const grid::Window& window, NaNCoordinate nan,
                          std::span<const double> LAT, std::span<const double> LON,
                          std::span<float> VAL, float outside, SearchHint& hint) {
  // The empty derivative spans are not touched, since GRADIENT is false.
  return batch_of<false>(surface, window, nan, LAT, LON, {VAL, {}, {}}, outside, hint);
}

std::size_t window_values_and_gradients(const Surface& surface, const grid::Window& window,
                                        NaNCoordinate nan, std::span<const double> LAT,
                                        std::span<const double> LON, std::span<float> VAL,
                                        std::span<double> DLAT, std::span<double> DLON,
                                        float outside, SearchHint& hint) {
  // The braces fill Results by position; DLAT and DLON have one type, so swapping them would still
  // compile.
  return batch_of<true>(surface, window, nan, LAT, LON, {VAL, DLAT, DLON}, outside, hint);
}

}  // namespace zolvek::spline
