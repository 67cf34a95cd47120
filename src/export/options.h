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
// (the lattice then has about 900 million samples).
inline constexpr int MAX_SUBDIVIDE = 64;

struct Settings {
  std::string output;
  std::string grid = "ZOLVEK.dat";
  int subdivide;
  GridKind kind = GEOID_UNDULATION;
  std::string copyright;  // empty: no Copyright tag
  int crs_epsg = 4326;
  bool verbose = false;
};

inline constexpr std::string_view COMMAND = "zolvek-export";
inline constexpr std::string_view SYNOPSIS = "[options] OUTPUT.tif";

// The settings of argv[1..], with `default_subdivide` unless --subdivide is
// given; a usage error (status 2, one line on standard error) ends the run
// for an unknown option, a missing or malformed value, or no single OUTPUT.
// `geographic_2d(code)` tells whether an EPSG code names a geographic 2D CRS.
Settings parse_settings(int argc, char** argv, int default_subdivide,
                        bool (*geographic_2d)(int code));

// Ends the run with the usage status and the line
// "zolvek-export: <problem>; usage: zolvek-export [options] OUTPUT.tif".
[[noreturn]] void usage_error(std::string_view problem);

}  // namespace zolvek::export_grid
