// The Geodetic TIFF grid of a lattice, written with GDAL: one Float32 sample
// per node, rows from north to south, georeferenced by tie point and pixel
// scale with the nodes as points (PixelIsPoint).
#pragma once

#include <string>

#include "export/options.h"
#include "zolvek/zolvek.h"

namespace zolvek::export_grid {

// What the file says about its samples besides their values.
struct GridLabels {
  GridKind kind;
  int crs_epsg;                   // the interpolation CRS, a geographic 2D CRS
  std::string image_description;  // the ImageDescription tag
  std::string copyright;          // the Copyright tag; none when empty
  std::string date_time;          // the DateTime tag, "YYYY:MM:DD HH:MM:SS"
  std::string area_of_use;        // the area_of_use metadata item
  int target_crs_epsg = 0;        // the target CRS, a vertical CRS; 0: none
};

// Whether GDAL's CRS database knows EPSG:code as a geographic 2D CRS.
bool is_geographic_2d(int code);

// Whether GDAL's CRS database knows EPSG:code as a vertical CRS (not a
// compound one).
bool is_vertical(int code);

// Writes the lattice (at least 2 x 2 nodes) at `path` (a regular file or a
// new name: OutputTarget's path) in full or not at all: into a new temporary
// file of the same folder (TemporaryFile), then renamed over `path`. A
// failure, or a terminating signal, removes the temporary file; returns
// false on a failure (GDAL's own messages are kept off the console).
bool write_geotiff(const std::string& path, const Lattice& lattice, const GridLabels& labels);

}  // namespace zolvek::export_grid
