// The grid under the query tool and the calibration routines: the tool's
// fixed geometry and the orders of its surface, the window that queries and
// observations are tested against, and the loader INICIO.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zolvek::grid {

// A regular grid of NX longitudes by NY latitudes whose south-west node lies
// at (LAT0, LON0), STEP degrees apart on both axes.
struct Geometry {
  int NX;
  int NY;
  double LAT0;
  double LON0;
  double STEP;
};

// The tool's grid: 560 x 160 nodes from 40 N, 10 W. The spacing is the
// single-precision number nearest to 0.025, carried as a double
// (0.02500000037252903).
inline constexpr Geometry TOOL{560, 160, 40.0, -10.0, static_cast<double>(0.025f)};

// The orders of the surface built on the tool's grid (along longitude and
// latitude), and the value that answers a query outside its window.
inline constexpr int KX = 3;
inline constexpr int KY = 3;
inline constexpr float OUT_OF_WINDOW = 99.9999f;

// The grid file, read by INICIO.
inline constexpr int GRID_UNIT = 1;
inline constexpr const char* GRID_FILE = "ZOLVEK.dat";

// The window of a geometry: the first and last node rows and columns as
// single-precision bounds (so the last row and column can lie just outside).
struct Window {
  float LATMIN;
  float LATMAX;
  float LONMIN;
  float LONMAX;

  // The query tool's test: the bounds included, each compared with the
  // double coordinate exactly. A NaN coordinate is not refused here: the
  // evaluation reports it.
  constexpr bool takes_query(double LAT, double LON) const {
    return !(LAT > LATMAX || LAT < LATMIN || LON < LONMIN || LON > LONMAX);
  }

  // The observation loader's test: strictly inside, on the single-precision
  // coordinates; a NaN lies outside.
  constexpr bool takes_observation(float LON, float LAT) const {
    return LATMIN < LAT && LAT < LATMAX && LONMIN < LON && LON < LONMAX;
  }
};

// origin + (count - 1) x STEP in double precision (product and sum each
// rounded once), rounded to single.
constexpr float far_bound(double origin, int count, double STEP) {
  return static_cast<float>(origin + static_cast<double>(std::int64_t{count} - 1) * STEP);
}

constexpr Window window(int NX, int NY, double LAT0, double LON0, double STEP) {
  return {static_cast<float>(LAT0), far_bound(LAT0, NY, STEP), static_cast<float>(LON0),
          far_bound(LON0, NX, STEP)};
}

constexpr Window window(const Geometry& g) {
  return window(g.NX, g.NY, g.LAT0, g.LON0, g.STEP);
}

// Where a grid load puts its values: FGRID with node (i, j) at
// (i - 1) + LDF (j - 1), and the node axes XAXIS and YAXIS.
struct Destination {
  std::span<double> FGRID;
  int LDF;
  std::span<double> XAXIS;
  std::span<double> YAXIS;
};

// Reads `file` on GRID_UNIT (NX x NY numbers, one per record, latitude rows
// from south to north) into `to.FGRID` and computes the node axes. Elements
// beyond NX x NY keep what they held. Returns only on success; a geometry
// beyond the destination stops the run before any file is touched.
void load_grid(std::string_view file, int NX, int NY, double LAT0, double LON0, double STEP,
               const Destination& to);

// The node axes of a geometry: XAXIS[i - 1] = LON0 + (i - 1) x STEP and
// YAXIS[j - 1] = LAT0 + (j - 1) x STEP, as load_grid computes them.
void node_axes(int NX, int NY, double LAT0, double LON0, double STEP, std::span<double> XAXIS,
               std::span<double> YAXIS);

// load_grid of GRID_FILE into DATA_2D.
void INICIO(int NX, int NY, double LAT0, double LON0, double STEP);

}  // namespace zolvek::grid
