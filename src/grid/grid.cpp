// INICIO: the grid loader.
#include "grid/grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "records/io/units.h"
#include "records/read/reader.h"

namespace zolvek::grid {

namespace {

// Both grid_of overloads end here. The value count is not checked against g, so a caller must
// bring exactly g.nodes() values; an axis count of 0 or less gives an empty axis and a loop that
// never runs.
Grid grid_with(const Geometry& g, storage::Buffer<double>&& values) {
  Grid grid{g, std::move(values), storage::Buffer<double>(g.columns()),
            storage::Buffer<double>(g.rows())};
  // origin + (i - 1) x step, product and sum each rounded once; never accumulated.
  for (int i = 1; i <= g.NX; ++i) {
    const double offset = (i - 1) * g.XSTEP;
    grid.XAXIS[static_cast<std::size_t>(i - 1)] = g.LON0 + offset;
  }
  for (int j = 1; j <= g.NY; ++j) {
    const double offset = (j - 1) * g.YSTEP;
    grid.YAXIS[static_cast<std::size_t>(j - 1)] = g.LAT0 + offset;
  }
  return grid;
}

}  // namespace

Grid grid_of(const Geometry& g) {
  return grid_with(g, storage::Buffer<double>(g.nodes()));
}

// With XSTEP = 1, 360 columns give 360 on the first test; 361 columns miss it by a whole degree
// and give 360 on the second. A zero, negative or NaN XSTEP fails both tests and counts as a
// strip.
int circle_columns(const Geometry& g) {
  const double tolerance = 1e-6 * g.XSTEP;
  if (std::abs(g.NX * g.XSTEP - 360.0) <= tolerance) return g.NX;
  if (std::abs((g.NX - 1) * g.XSTEP - 360.0) <= tolerance) return g.NX - 1;
  return 0;
}

Grid grid_of(const Geometry& g, std::vector<double>&& values, int CIRCLE) {
  if (values.size() != g.nodes()) {
    throw std::invalid_argument("grid::grid_of: " + std::to_string(g.nodes()) +
                                " values expected, not " + std::to_string(values.size()));
  }
  // Only infinities are refused: a NaN passes, since it marks a hole.
  if (std::any_of(values.begin(), values.end(), [](double v) { return std::isinf(v); })) {
    throw std::invalid_argument("grid::grid_of: an infinite value");
  }
  if (CIRCLE != 0 && CIRCLE != g.NX && CIRCLE != g.NX - 1) {
    throw std::invalid_argument("grid::grid_of: a circle of " + std::to_string(CIRCLE) +
                                " columns on a grid of " + std::to_string(g.NX));
  }
  // The checks come first because the move empties the caller's vector; a refused call leaves it
  // intact.
  Grid grid = grid_with(g, storage::Buffer<double>(std::move(values)));
  grid.CIRCLE = CIRCLE;
  return grid;
}

Grid load_grid(std::string_view file, const Geometry& g) {
  // Starting from zeros matters: a null value in the file stores nothing, so its node keeps this
  // 0.
  Grid grid = grid_of(g);
  records::open_input(GRID_UNIT, file);
  // One read per node, each starting at the next record and taking its
  // first value; the rows of nodes follow each other in FGRID.
  records::read_each(GRID_UNIT, grid.FGRID.span());
  records::close(GRID_UNIT);
  return grid;
}

Grid INICIO(int NX, int NY, double LAT0, double LON0, double STEP) {
  return load_grid(GRID_FILE, geometry(NX, NY, LAT0, LON0, STEP));
}

}  // namespace zolvek::grid
