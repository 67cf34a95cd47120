// Geoid model files read into a plain grid value: GTX, ISG 1.0 and 2.0,
// Geodetic TIFF and GeoTIFF, NetCDF, BYN and Arc/Info ASCII grids, told apart
// by their content, never by their name. The project's own text grid (one
// number a record, no header) is not read here: is_text_grid() says which
// files go to its reader. docs/models.md is the reference.
//
// Every function may be called from any number of threads at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zolvek::models {

// A regular grid: `columns` longitudes by `rows` latitudes whose south-west
// node lies at (lat0, lon0), dlat and dlon degrees apart.
struct Geometry {
  int columns = 0;
  int rows = 0;
  double lat0 = 0.0;
  double lon0 = 0.0;
  double dlat = 0.0;
  double dlon = 0.0;

  std::size_t nodes() const {
    return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  }
  double latitude(int row) const { return lat0 + row * dlat; }
  double longitude(int column) const { return lon0 + column * dlon; }

  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The kinds of file read, each found from the file's first bytes.
enum class Kind { gtx, isg, geotiff, netcdf, byn, arc_ascii };

// "GTX", "ISG", "GeoTIFF", "NetCDF", "BYN", "Arc/Info ASCII".
std::string_view kind_name(Kind kind);

// A model as read: the values row by row from south to north and west to
// east within a row (value(column, row) at geometry.latitude(row),
// geometry.longitude(column)); a hole is NaN.
struct Raster {
  Geometry geometry;
  std::vector<double> values;
  Kind kind = Kind::gtx;
  int band = 1;  // the band read, counted from 1

  double value(int column, int row) const {
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(geometry.columns) +
                  static_cast<std::size_t>(column)];
  }
};

struct ReadOptions {
  int band = 0;  // the band to read, from 1; 0: the file's only band
};

// Why a file is refused. what() is one line naming the file and what is
// wrong with it.
class ModelError : public std::runtime_error {
 public:
  enum class Reason {
    cannot_open,     // missing or unreadable
    not_a_grid,      // not one of the kinds, or one without a regular grid
    projected,       // coordinates in a projected (or otherwise not geographic) CRS
    several_bands,   // several bands and none chosen
    no_such_band,    // the band chosen is not in the file
    uneven_spacing,  // rotated axes, uneven coordinates, or a header whose bounds,
                     // spacing and counts disagree
    infinite_value,  // a node holding an infinite value
  };
  ModelError(Reason reason, const std::filesystem::path& path, const std::string& what);
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// Whether the file goes to the text grid's own reader, with that reader's
// failures, whatever GDAL might make of it: true where none of the kinds
// claims its content (docs/models.md gives the rule), and where it cannot
// be read (that reader reports a missing file its own way).
bool is_text_grid(const std::filesystem::path& path);

// Reads the model at `path`. Throws ModelError (a text grid is refused as
// not a grid), std::bad_alloc when memory runs out.
Raster read_model(const std::filesystem::path& path, const ReadOptions& options = {});

// COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON] (DLON defaults to DLAT): the geometry
// of a text grid given on the command line, or the message saying what is
// wrong with the text. Counts are positive integers; coordinates finite
// numbers; spacings positive and finite.
std::variant<Geometry, std::string> parse_geometry(std::string_view text);

}  // namespace zolvek::models
