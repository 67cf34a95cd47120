// The command line of zolvek-export: its settings, or a usage error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grid/grid.h"
#include "zolvek/zolvek.h"

namespace zolvek::export_grid {

// What a lattice sample stands for: the metadata pair TYPE and DESCRIPTION.
struct GridKind {
  std::string_view description;
  std::string_view type;
};

// The kinds a one-sample vertical grid can be: a geoid model (the default)
// or an offset between two vertical reference systems.
inline constexpr GridKind GEOID_UNDULATION{"geoid_undulation",
                                           "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL"};
inline constexpr GridKind VERTICAL_OFFSET{"vertical_offset",
                                          "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL"};

// Samples per grid cell in each direction: at least 1, at most MAX_SUBDIVIDE
// (a lattice of 364 million samples, 1.5 GB of them in memory).
inline constexpr int MAX_SUBDIVIDE = 64;

// The smallest subdivision whose bilinear reading stays within 0.0005 of the
// spline everywhere in the window on the example grid (zolvek-example-data):
// 0.000412 at 2, 0.001612 at 1 (zolvek-export --verbose --subdivide N).
inline constexpr int DEFAULT_SUBDIVIDE = 2;

// The part of the window to export: latitudes south to north, longitudes
// west to east, in degrees.
struct Region {
  double south, north, west, east;
};

struct Settings {
  std::string output;
  std::string grid = grid::GRID_FILE;
  LoadOptions model{};  // --orders, --band, --geometry
  int subdivide = DEFAULT_SUBDIVIDE;
  std::optional<Region> region;  // none: the whole window
  GridKind kind = GEOID_UNDULATION;
  std::string copyright;  // empty: no Copyright tag
  int crs_epsg = 4326;
  int target_crs_epsg = 0;  // 0: no target CRS
  bool verbose = false;
};

// What the command line asks for: a text to print and nothing else (the help
// or the version line), or an export with its settings.
struct CommandLine {
  std::string_view print;  // empty for an export
  Settings settings;
};

// What the CRS database says of an EPSG code: whether it names a geographic
// 2D CRS (for --crs), or a vertical CRS (for --target-crs).
struct CrsKinds {
  bool (*geographic_2d)(int code);
  bool (*vertical)(int code);
};

// The command line of argv[1..] (the options of man/zolvek-export.usage). A usage error
// ("zolvek-export: <problem>; see zolvek-export --help", status 2) ends the run for an
// unknown option, a missing or malformed value, -h, --help or --version among other
// arguments, or no single OUTPUT.
CommandLine parse_command_line(int argc, char** argv, const CrsKinds& crs_kinds);

// The latest time SOURCE_DATE_EPOCH may give: 9999-12-31 23:59:59 UTC, the
// last that the TIFF DateTime tag ("YYYY:MM:DD HH:MM:SS") can show.
inline constexpr long long LAST_DATE_TIME = 253'402'300'799;

// The time of SOURCE_DATE_EPOCH (reproducible builds), nothing when it is
// unset or empty. Any other value than a whole number of seconds from 0 to
// LAST_DATE_TIME ends the run with status 2 and the line "zolvek-export:
// SOURCE_DATE_EPOCH must be a whole number of seconds from 0 to 253402300799
// (9999-12-31 23:59:59 UTC), not "<value>"", before any file is touched.
std::optional<long long> source_date_epoch(const char* setting);

}  // namespace zolvek::export_grid
