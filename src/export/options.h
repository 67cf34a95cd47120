// The command line of zolvek-export: its settings, or a usage error.
#pragma once

#include <string>
#include <string_view>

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

struct Settings {
  std::string output;
  std::string grid = "ZOLVEK.dat";
  int subdivide = DEFAULT_SUBDIVIDE;
  GridKind kind = GEOID_UNDULATION;
  std::string copyright;  // empty: no Copyright tag
  int crs_epsg = 4326;
  bool verbose = false;
};

inline constexpr std::string_view COMMAND = "zolvek-export";
inline constexpr std::string_view SYNOPSIS = "[options] OUTPUT.tif";

// The settings of argv[1..]; a usage error (status 2, one line on standard error) ends the run
// for an unknown option, a missing or malformed value, or no single OUTPUT.
// `geographic_2d(code)` tells whether an EPSG code names a geographic 2D CRS.
Settings parse_settings(int argc, char** argv, bool (*geographic_2d)(int code));

// Ends the run with the usage status and the line
// "zolvek-export: <problem>; usage: zolvek-export [options] OUTPUT.tif".
[[noreturn]] void usage_error(std::string_view problem);

}  // namespace zolvek::export_grid
