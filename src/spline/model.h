// The model value: a grid, the orders of its surface, the knots and the
// coefficients, built by INTERPOL_2D and owned by whoever asked for it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "grid/grid.h"
#include "storage/buffer.h"

namespace zolvek::spline {

// How a model takes longitudes: a strip as they are; a global model reduces
// every longitude into the circle [west, west + 360) that its columns span,
// whatever the convention (-180..180, 0..360, or beyond).
struct Longitudes {
  bool global = false;
  double west = 0.0;  // the first column's longitude

  // west + ((lon - west) mod 360) for a global model, lon for a strip. NaN
  // and infinite longitudes give NaN on a global model.
  double operator()(double lon) const { return global ? reduced(lon) : lon; }
  double reduced(double lon) const;
};

// The columns that a global model of order k carries beyond each side of its
// circle: enough that the spline's own ends, and so the seam, make no
// difference above the rounding of its values (docs/spline.md).
int seam_padding(int k);

// The interpolating tensor-product spline surface of orders (KX, KY) on a
// grid: XKNOT (NXCOEF + KX knots along x, the longitude), YKNOT (NYCOEF + KY
// along y, the latitude) and XYCOEF (NXCOEF x NYCOEF coefficients, leading
// dimension NXCOEF). For a strip NXCOEF is the grid's NX; a global model
// fits its circle of columns with PADDING more on each side, copied from
// beyond the seam, so that NXCOEF = CIRCLE + 2 PADDING and coefficient
// column i lies at longitude west + (i - PADDING) XSTEP.
//
// Holes: a coefficient whose B-spline does not vanish at some hole node is
// NaN, so a point whose support (its KX x KY coefficients) touches a hole
// evaluates to NaN; the others have values from a fit whose holes were
// filled (docs/spline.md gives the rule and how far a hole reaches).
//
// The grid is shared with whoever else holds it, never changed.
struct Model {
  std::shared_ptr<const grid::Grid> grid;
  int KX = 0;
  int KY = 0;
  storage::Buffer<double> XKNOT;
  storage::Buffer<double> YKNOT;
  storage::Buffer<double> XYCOEF;
  int NXCOEF = 0;
  int NYCOEF = 0;
  int PADDING = 0;
  Longitudes longitudes;
  std::size_t holes = 0;  // nodes without a value (of the circle's columns, for a global model)

  int NX() const { return NXCOEF; }
  int NY() const { return NYCOEF; }
  bool global() const { return longitudes.global; }
  // The window of the grid; a global model's takes every longitude.
  grid::Window window() const;
};

// The fit: both knot sequences (DBSNAK), then the coefficients (DBS2IN) of
// the surface of orders (KX, KY) through every value of the grid, its holes
// filled and then marked. Its numerical reports as the spline operations
// give them; a TERMINAL or FATAL one ends the run. The rows and columns are
// solved on up to `threads` threads (0: one for a grid of fewer than 2^20
// nodes, else one per processor); the coefficients are the same bits on any
// number of threads.
Model INTERPOL_2D(std::shared_ptr<const grid::Grid> grid, int KX, int KY, int threads = 0);

// The model that the query tool and the library answer with: the grid file
// `file` of the tool's geometry (grid::TOOL) loaded, and the surface of
// orders grid::KX x grid::KY fitted to it.
Model load_model(std::string_view file);

}  // namespace zolvek::spline
