#include "export/density.h"

#include <cmath>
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

}  // namespace

Lattice sample_subdivided(const Surface& surface, int subdivide) {
  // The grid cells along each axis of the window, each cut in `subdivide`.
  const auto n = static_cast<std::size_t>(subdivide);
  const Geometry g = surface.geometry();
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
      const double south = (1 - s) * lattice.value(r, c) + s * lattice.value(r, c + 1);
      const double north = (1 - s) * lattice.value(r + 1, c) + s * lattice.value(r + 1, c + 1);
      const double difference = std::fabs((1 - t) * south + t * north - spline[j]);
      if (difference > found.largest) found = {difference, rows.at[i], columns.at[j]};
    }
  }
  return found;
}

}  // namespace zolvek::export_grid
