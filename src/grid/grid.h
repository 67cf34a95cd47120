// The grid under the query tool and the calibration routines: a geometry as
// data, the grid value that the loader INICIO returns, the window that
// queries and observations are tested against, and the tool's geometry and
// orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/buffer.h"
#include "zolvek/window.h"

namespace zolvek::grid {

// A regular grid of NX longitudes by NY latitudes whose south-west node lies
// at (LAT0, LON0), XSTEP degrees apart along longitude and YSTEP along
// latitude. A count of 0 or less is a grid without nodes along that axis.
struct Geometry {
  int NX;
  int NY;
  double LAT0;
  double LON0;
  double XSTEP;
  double YSTEP;

  std::size_t columns() const { return NX > 0 ? static_cast<std::size_t>(NX) : 0; }
  std::size_t rows() const { return NY > 0 ? static_cast<std::size_t>(NY) : 0; }
  std::size_t nodes() const { return columns() * rows(); }
};

// The geometry of INICIO's arguments: one STEP on both axes.
constexpr Geometry geometry(int NX, int NY, double LAT0, double LON0, double STEP) {
  return {NX, NY, LAT0, LON0, STEP, STEP};
}

// The tool's grid: 560 x 160 nodes from 40 N, 10 W. The spacing is the
// single-precision number nearest to 0.025, carried as a double
// (0.02500000037252903).
inline constexpr Geometry TOOL = geometry(560, 160, 40.0, -10.0, static_cast<double>(0.025f));

// The orders of the surface built on the tool's grid (along longitude and
// latitude), and the value that answers a query outside its window.
inline constexpr int KX = 3;
inline constexpr int KY = 3;
inline constexpr float OUT_OF_WINDOW = 99.9999f;

// The grid file, read by INICIO.
inline constexpr int GRID_UNIT = 1;
inline constexpr const char* GRID_FILE = "ZOLVEK.dat";

using zolvek::Window;

// origin + (count - 1) x step in double precision (product and sum each
// rounded once), rounded to single.
constexpr float far_bound(double origin, int count, double step) {
  return static_cast<float>(origin + static_cast<double>(std::int64_t{count} - 1) * step);
}

// The window of a geometry: the first and last node rows and columns as
// single-precision bounds (so the last row and column can lie just outside).
constexpr Window window(const Geometry& g) {
  return {static_cast<float>(g.LAT0), far_bound(g.LAT0, g.NY, g.YSTEP), static_cast<float>(g.LON0),
          far_bound(g.LON0, g.NX, g.XSTEP)};
}

// The observation loader's test: strictly inside, on the single-precision
// coordinates; a NaN lies outside.
constexpr bool takes_observation(const Window& w, float LON, float LAT) {
  return w.lat_min < LAT && LAT < w.lat_max && w.lon_min < LON && LON < w.lon_max;
}

// Element (i, j) of an array of leading dimension ld, counted from 0, in
// 64-bit arithmetic: a model of a billion nodes has indices beyond the
// range of int.
constexpr std::ptrdiff_t node_index(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t ld) {
  return i + ld * j;
}

// A grid: its geometry, the values FGRID with node (i, j) at
// (i - 1) + NX (j - 1), and the node axes XAXIS (NX longitudes) and YAXIS
// (NY latitudes). Its storage is sized by the geometry. A NaN value is a
// hole: a node without a value. CIRCLE is the number of columns that span
// the whole circle of longitudes, each meridian once (NX, or NX - 1 when
// the last column repeats the first), for a global grid; 0 for a strip.
struct Grid {
  Geometry geometry;
  storage::Buffer<double> FGRID;
  storage::Buffer<double> XAXIS;
  storage::Buffer<double> YAXIS;
  int CIRCLE = 0;

  int NX() const { return geometry.NX; }
  int NY() const { return geometry.NY; }
  // The leading dimension of FGRID (at least 1, as the fit requires of it).
  int LDF() const { return geometry.NX > 0 ? geometry.NX : 1; }
  Window window() const { return grid::window(geometry); }
};

// A grid of the geometry with its node axes and every value zero:
// XAXIS[i - 1] = LON0 + (i - 1) x XSTEP and YAXIS[j - 1] = LAT0 + (j - 1) x
// YSTEP, product and sum each rounded once, never accumulated. Throws
// std::bad_alloc when memory runs out.
Grid grid_of(const Geometry& g);

// The columns of a geometry that span the whole circle of longitudes, to a
// millionth of the spacing: NX when each meridian is there once, NX - 1 when
// the last column repeats the first; 0 for a strip.
int circle_columns(const Geometry& g);

// A grid of the geometry holding `values` (NX x NY, rows from south to
// north), taken over without a copy; CIRCLE as in Grid. Throws
// std::invalid_argument for another count of values, an infinite value, or
// a CIRCLE that is neither 0, NX nor NX - 1.
Grid grid_of(const Geometry& g, std::vector<double>&& values, int CIRCLE = 0);

// Reads `file` on GRID_UNIT (NX x NY numbers, one per record, latitude rows
// from south to north) into a grid of the geometry. A null value leaves its
// node zero. Returns only on success.
Grid load_grid(std::string_view file, const Geometry& g);

// load_grid of GRID_FILE with INICIO's arguments.
Grid INICIO(int NX, int NY, double LAT0, double LON0, double STEP);

}  // namespace zolvek::grid
