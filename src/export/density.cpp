/*
 * Samples a surface on a lattice finer than its grid and measures how far bilinear interpolation
 * between the lattice points strays from the surface itself. sample_subdivided covers the whole
 * window, sample_region just the grid cells around a region. bilinear_difference then takes such a
 * lattice and evaluates the surface again at points strictly inside its cells.
 */
#include "export/density.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <vector>

namespace zolvek::export_grid {
namespace {

// The check points along one axis: per_axis in each lattice interval.
struct Checks {
  std::vector<double> at;
  std::vector<std::size_t> cell;  // the interval's first lattice line
  std::vector<double> fraction;
};

// The points fall strictly between the lines, where the two can differ: per_axis = 3 gives the
// fractions 0.25, 0.5 and 0.75. Fewer than two lines give no points.
Checks checks_along(const std::vector<double>& lines, int per_axis) {
  Checks checks;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    for (int p = 1; p <= per_axis; ++p) {
      const double f = static_cast<double>(p) / (per_axis + 1);
      checks.at.push_back(lines[k] + f * (lines[k + 1] - lines[k]));
      checks.cell.push_back(k);
      checks.fraction.push_back(f);
    }
  }
  return checks;
}

// The lattice lines along one axis over the grid's node lines first..last
// (counted from the grid's first node at `origin`, `step` apart), `n` to a
// cell, each within [low, high].
std::vector<double> lines_over(long long first, long long last, double origin, double step, int n,
                               double low, double high) {
  std::vector<double> lines;
  // Both end lines count: first = 2, last = 4 and n = 2 give 5 lines, at 2, 2.5, 3, 3.5 and 4
  // steps from the origin.
  const long long count = (last - first) * n + 1;
  lines.reserve(static_cast<std::size_t>(count));
  for (long long k = 0; k < count; ++k) {
    // Each position is computed from its index instead of by adding up steps, so rounding errors
    // do not accumulate along the axis.
    const double at = origin + static_cast<double>(first * n + k) / n * step;
    lines.push_back(std::clamp(at, low, high));
  }
  return lines;
}

}  // namespace

std::optional<Lattice> sample_region(const Surface& surface, int subdivide, const Region& region) {
  const Geometry g = surface.geometry();
  const Window w = surface.window();
  const bool global = grid::circle_columns({static_cast<int>(g.columns), static_cast<int>(g.rows),
                                            g.lat0, g.lon0, g.dlon, g.dlat}) != 0;
  // The node lines around the region, a millionth of a step taken as on one.
  const auto below = [](double at, double origin, double step) {
    return static_cast<long long>(std::floor((at - origin) / step + 1e-6));
  };
  const auto above = [](double at, double origin, double step) {
    return static_cast<long long>(std::ceil((at - origin) / step - 1e-6));
  };
  const auto last_row = static_cast<long long>(g.rows) - 1;
  const auto last_column = static_cast<long long>(g.columns) - 1;
  const long long south = std::max(0LL, below(region.south, g.lat0, g.dlat));
  const long long north = std::min(last_row, above(region.north, g.lat0, g.dlat));
  long long west = below(region.west, g.lon0, g.dlon);
  long long east = above(region.east, g.lon0, g.dlon);
  // On a grid that closes the circle the columns may run below 0 or past the last one, so a region
  // can cross the seam; otherwise they stop at the grid's edge.
  if (!global) {
    west = std::max(0LL, west);
    east = std::min(last_column, east);
  }
  // Nothing is left when the region misses the grid. Past this point both axes have at least one
  // cell, so with `subdivide` at least 1 the width divided by below is not zero.
  if (south >= north || west >= east) return std::nullopt;
  const double huge = std::numeric_limits<double>::infinity();
  Lattice lattice;
  lattice.lat = lines_over(south, north, g.lat0, g.dlat, subdivide, w.lat_min, w.lat_max);
  lattice.lon = global ? lines_over(west, east, g.lon0, g.dlon, subdivide, -huge, huge)
                       : lines_over(west, east, g.lon0, g.dlon, subdivide, w.lon_min, w.lon_max);
  const std::size_t width = lattice.lon.size();
  // Dividing tests the size before the product is formed, which could otherwise wrap around to a
  // small number.
  if (lattice.lat.size() > lattice.values.max_size() / width) throw std::bad_alloc();
  lattice.values.resize(lattice.lat.size() * width);
  std::vector<double> lat_row(width);
  for (std::size_t row = 0; row < lattice.lat.size(); ++row) {
    // The surface takes one latitude for each longitude, so the row's latitude is repeated across
    // the width.
    std::fill(lat_row.begin(), lat_row.end(), lattice.lat[row]);
    surface.values(lat_row, lattice.lon, std::span(lattice.values).subspan(row * width, width));
  }
  return lattice;
}

Lattice sample_subdivided(const Surface& surface, int subdivide) {
  // The grid cells along each axis of the window, each cut in `subdivide`.
  const auto n = static_cast<std::size_t>(subdivide);
  const Geometry g = surface.geometry();
  // Five rows with n = 4 give 4 * 4 + 1 = 17 lines, every fourth one on a grid row.
  return surface.sample(Spacing::count((g.rows - 1) * n + 1),
                        Spacing::count((g.columns - 1) * n + 1));
}

Difference bilinear_difference(const Surface& surface, const Lattice& lattice, int per_axis) {
  const Checks rows = checks_along(lattice.lat, per_axis);
  const Checks columns = checks_along(lattice.lon, per_axis);
  Difference found;
  std::vector<double> lat(columns.at.size());
  std::vector<float> spline(columns.at.size());
  for (std::size_t i = 0; i < rows.at.size(); ++i) {
    lat.assign(lat.size(), rows.at[i]);
    surface.values(lat, columns.at, spline);
    const std::size_t r = rows.cell[i];
    const double t = rows.fraction[i];
    for (std::size_t j = 0; j < columns.at.size(); ++j) {
      const std::size_t c = columns.cell[j];
      const double s = columns.fraction[j];
      // Interpolates along longitude on both cell edges, then between them by t. With corners 0
      // and 1 in the south, 2 and 3 in the north and s = t = 0.5, the edges give 0.5 and 2.5, the
      // result 1.5.
      const double south = (1 - s) * lattice.value(r, c) + s * lattice.value(r, c + 1);
      const double north = (1 - s) * lattice.value(r + 1, c) + s * lattice.value(r + 1, c + 1);
      const double difference = std::fabs((1 - t) * south + t * north - spline[j]);
      // The strict comparison keeps the first of equal differences and passes over one that is not
      // a number.
      if (difference > found.largest) found = {difference, rows.at[i], columns.at[j]};
    }
  }
  return found;
}

}  // namespace zolvek::export_grid
