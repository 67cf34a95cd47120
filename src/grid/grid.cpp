// INICIO: the grid loader.
#include "grid/grid.h"

#include "records/reader.h"
#include "records/units.h"

namespace zolvek::grid {

Grid grid_of(const Geometry& g) {
  Grid grid{g, storage::Buffer<double>(g.nodes()), storage::Buffer<double>(g.columns()),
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

Grid load_grid(std::string_view file, const Geometry& g) {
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
