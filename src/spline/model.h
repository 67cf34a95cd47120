// The model value: a grid, the orders of its surface, the knots and the
// coefficients, built by INTERPOL_2D and owned by whoever asked for it.
#pragma once

#include <memory>
#include <string_view>

#include "grid/grid.h"
#include "storage/buffer.h"

namespace zolvek::spline {

// The interpolating tensor-product spline surface of orders (KX, KY) on a
// grid: XKNOT (NX + KX knots along x, the longitude), YKNOT (NY + KY along
// y, the latitude) and XYCOEF (NX x NY coefficients, leading dimension NX).
// The grid is shared with whoever else holds it, never changed.
struct Model {
  std::shared_ptr<const grid::Grid> grid;
  int KX = 0;
  int KY = 0;
  storage::Buffer<double> XKNOT;
  storage::Buffer<double> YKNOT;
  storage::Buffer<double> XYCOEF;

  int NX() const { return grid->NX(); }
  int NY() const { return grid->NY(); }
};

// The fit: both knot sequences (DBSNAK), then the coefficients (DBS2IN) of
// the surface of orders (KX, KY) through every value of the grid. Its
// numerical reports as the spline operations give them; a TERMINAL or FATAL
// one ends the run.
Model INTERPOL_2D(std::shared_ptr<const grid::Grid> grid, int KX, int KY);

// The model that the query tool and the library answer with: the grid file
// `file` of the tool's geometry (grid::TOOL) loaded, and the surface of
// orders grid::KX x grid::KY fitted to it.
Model load_model(std::string_view file);

}  // namespace zolvek::spline
