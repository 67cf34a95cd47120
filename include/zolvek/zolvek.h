// zolvek as a C++ library: the tool's grid loaded from a file at any path,
// its interpolating spline surface (order 3 x 3), and the surface's values at
// points of the grid window, the same values as the zolvek program's answers,
// with its gradient and the deflection of the vertical.
//
//   const zolvek::Surface surface = zolvek::Surface::load("/data/ZOLVEK.dat");
//   (or zolvek::Surface::from_values(values): the grid's 160 x 560 numbers)
//   if (std::optional<float> value = surface.value(40.5, -5.25)) use(*value);
//
// Coordinates are degrees, latitude first, then longitude (as in the
// program's query file). The library never ends the process and writes
// nothing on the console: a grid file that cannot be read throws GridError.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zolvek/version.h"
#include "zolvek/window.h"

namespace zolvek {

// The grid's shape: GRID_ROWS latitude rows from south to north, each of
// GRID_COLUMNS longitudes from west to east.
inline constexpr std::size_t GRID_ROWS = 160;
inline constexpr std::size_t GRID_COLUMNS = 560;

// The grid window (zolvek/window.h) is the program's geometry: 560 x 160
// nodes from 40 N, 10 W, spaced by the single-precision number nearest to
// 0.025 degrees; its north and east bounds are 43.974998 and 3.9750001.

// A grid file that cannot be loaded: the failure's number (29 file not found,
// 9 permission denied, 24 end of file before the last number, 59 a value that
// is not a number, 64 a quoted text or a number too large for a double, 39 a
// read error, ... as in the program's failure reports), its message without
// unit or file, e.g. "file not found", and the file's absolute path.
// what() is the whole line, e.g. "severe (29): file not found, file /d/ZOLVEK.dat",
// with the path's control characters escaped as the program's reports show
// them (a NUL as \x00, a line feed as \n), so that it is never cut short.
class GridError : public std::exception {
 public:
  GridError(int number, std::string message, std::string file);

  int number() const noexcept { return number_; }
  const std::string& message() const noexcept { return message_; }
  const std::string& file() const noexcept { return file_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::string message_;
  std::string file_;
  std::string what_;
};

// How a lattice of Surface::sample places its lines along one axis of the
// window: `count` lines from the axis's first bound to its last, both
// included (one line: the first bound alone), or lines `step` degrees apart
// from the first bound for as long as they stay inside the window.
class Spacing {
 public:
  static Spacing count(std::size_t lines) { return Spacing(lines, 0.0, false); }
  static Spacing step(double degrees) { return Spacing(0, degrees, true); }

  bool by_step() const noexcept { return by_step_; }
  std::size_t lines() const noexcept { return lines_; }  // with a count
  double degrees() const noexcept { return degrees_; }   // with a step

 private:
  Spacing(std::size_t lines, double degrees, bool by_step)
      : lines_(lines), degrees_(degrees), by_step_(by_step) {}
  std::size_t lines_;
  double degrees_;
  bool by_step_;
};

// The surface's values on a regular lattice: value(row, column) at
// (lat[row], lon[column]), rows from south to north, columns from west to
// east, stored row after row.
struct Lattice {
  std::vector<double> lat;
  std::vector<double> lon;
  std::vector<float> values;

  float value(std::size_t row, std::size_t column) const {
    return values[row * lon.size() + column];
  }
};

// A grid's geometry: `columns` longitudes by `rows` latitudes whose
// south-west node lies at (lat0, lon0), dlat and dlon degrees apart. The
// program's grid is {560, 160, 40.0, -10.0, 0.025f, 0.025f} (the spacing the
// single-precision number nearest to 0.025).
struct Geometry {
  std::size_t columns = 0;
  std::size_t rows = 0;
  double lat0 = 0.0;
  double lon0 = 0.0;
  double dlat = 0.0;
  double dlon = 0.0;

  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The orders of a surface along longitude and latitude, each from 2 to 10.
struct Orders {
  int longitude = 3;
  int latitude = 3;

  friend bool operator==(const Orders&, const Orders&) = default;
};

// How Surface::load reads a file and fits its surface: the orders, the band
// of a model file of several bands (0: its only band), the geometry of a text
// grid (none: the program's).
struct LoadOptions {
  Orders orders{};
  int band = 0;
  std::optional<Geometry> geometry{};
};

// The surface's gradient at a point: its derivatives in the grid's units
// (metres for a geoid model) per degree of latitude and per degree of
// longitude, exact derivatives of the spline (not differences of values).
struct Gradient {
  double dlat = 0.0;
  double dlon = 0.0;
};

// The deflection of the vertical in arcseconds, of a geoid surface in metres
// above the GRS80 ellipsoid: xi = -(dN/dphi) / M north-south and eta =
// -(dN/dlambda) / (N' cos phi) east-west, the derivatives per radian, M and
// N' the meridian and prime-vertical radii of curvature of GRS80 at the
// point's latitude. At a pole eta is not defined (it grows as 1 / cos phi).
struct Deflection {
  double xi = 0.0;
  double eta = 0.0;
};

// The loaded grid's spline surface. Immutable once loaded: copies share the
// model, and any number of threads may evaluate one surface at once.
class Surface {
 public:
  // Reads the grid file at `grid_file` with the program's reading rules
  // (89,600 numbers, one per record, latitude rows from south to north,
  // longitudes from west to east within a row) and builds the surface.
  // Throws GridError when the file cannot be read, std::bad_alloc when memory
  // runs out. Loads from any number of threads run at once, and a load that
  // fails touches no other.
  // The build's numerical warnings, which only a grid with values near the
  // limits of the double range gives (its surface then overflows), are not
  // reported: the program prints them, the library stays silent.
  static Surface load(const std::filesystem::path& grid_file);

  // Loads any grid file that the program's -g takes: a text grid (of the
  // program's geometry, or of options.geometry), or a geoid model file (GTX,
  // ISG, GeoTIFF, NetCDF, BYN, Arc/Info ASCII) known by its content, fitted
  // with options.orders. A file that cannot be read or taken throws
  // GridError, with the number and message of the program's failure line
  // (docs/models.md); orders outside 2 to 10 throw std::invalid_argument.
  static Surface load(const std::filesystem::path& grid_file, const LoadOptions& options);

  // Builds the surface of the grid's values as load reads them from a file:
  // GRID_ROWS x GRID_COLUMNS numbers, row by row (latitude rows from south to
  // north, longitudes from west to east within a row). The same numbers give
  // the same surface as load, bit for bit. Throws std::invalid_argument when
  // `values` holds another count, std::bad_alloc when memory runs out; builds
  // from any number of threads run at once, as loads do.
  static Surface from_values(std::span<const double> values);

  // The surface of orders `orders` through geometry.rows x geometry.columns
  // values in the order above. A NaN value is a hole: a point whose support
  // reaches it has no value. Columns that span 360 degrees of longitude
  // (with or without the first repeated as the last) make a global surface,
  // which answers every longitude. Throws std::invalid_argument when
  // `values` holds another count or an infinite value, the geometry has no
  // spacing that is positive and finite, or either axis has fewer nodes
  // than its order.
  static Surface from_values(std::span<const double> values, const Geometry& geometry,
                             Orders orders = {});

  // The value at (lat, lon) rounded to single precision, or no value when
  // the point lies outside the window (a global model's takes every
  // longitude), its support touches a hole, or a coordinate is NaN.
  std::optional<float> value(double lat, double lon) const;

  // The values at the points (lat[k], lon[k]) into out[k]; a point outside
  // the window (or with a NaN coordinate) gets a quiet NaN, which no value
  // inside the window takes for a grid of values well within the double
  // range. Returns the number of points inside the window. The three spans
  // must have the same size (std::invalid_argument otherwise); out may not
  // overlap the coordinates.
  std::size_t values(std::span<const double> lat, std::span<const double> lon,
                     std::span<float> out) const;

  // The gradient at (lat, lon), or no value where value() has none (outside
  // the window, a support that touches a hole, a NaN coordinate).
  std::optional<Gradient> gradient(double lat, double lon) const;

  // The gradients at the points (lat[k], lon[k]) into dlat[k] and dlon[k],
  // as gradient() gives them; a point outside the window (or with a NaN
  // coordinate) gets quiet NaNs. Returns the number of points inside the
  // window. The four spans must have the same size (std::invalid_argument
  // otherwise); the outputs may not overlap the coordinates.
  std::size_t gradients(std::span<const double> lat, std::span<const double> lon,
                        std::span<double> dlat, std::span<double> dlon) const;

  // The deflection of the vertical at (lat, lon) from gradient(), or no
  // value where gradient() has none.
  std::optional<Deflection> deflection(double lat, double lon) const;

  // The deflections at the points into xi[k] and eta[k], quiet NaNs outside
  // the window, as gradients() does with its spans.
  std::size_t deflections(std::span<const double> lat, std::span<const double> lon,
                          std::span<double> xi, std::span<double> eta) const;

  // The values on the lattice over the window with `rows` latitude lines
  // and `columns` longitude lines, each the value() of its node. Every node
  // lies inside the window; with counts the first and last lines lie on its
  // bounds exactly. Throws std::invalid_argument for a count of 0, a step
  // that is not a positive finite number, or a lattice of more nodes than a
  // std::vector can hold, std::bad_alloc when memory runs out.
  Lattice sample(Spacing rows, Spacing columns) const;

  const Window& window() const;

  // The grid's geometry and the surface's orders.
  Geometry geometry() const;
  Orders orders() const;

  // The grid's values the surface was built from, in from_values' order:
  // from_values(grid()) gives the same surface again.
  std::span<const double> grid() const;

 private:
  struct Model;
  explicit Surface(std::shared_ptr<const Model> model);
  std::shared_ptr<const Model> model_;
};

}  // namespace zolvek
