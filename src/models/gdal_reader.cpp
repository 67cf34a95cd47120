// Every kind but GTX and ISG read through GDAL, each by its own driver only,
// so that no other driver (an XYZ text reader, a raw raster described by a
// file beside it) ever claims a file. GDAL's driver for BYN knows its files
// by the name's extension alone: a BYN file, already known by its content,
// is handed to the driver under that extension in GDAL's memory file
// system, over a read-only mapping of the file.
//
// Where the nodes lie: GDAL's geotransform gives the corner of the first
// pixel for every driver, the value standing at the pixel's centre; a file
// whose values lie on its corners (GeoTIFF's PixelIsPoint, BYN, Arc/Info's
// xllcenter) is moved half a pixel out by its driver. So the node
// of pixel (i, j) is (x0 + (i + 1/2) dx, y0 + (j + 1/2) dy) for every kind.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_frmts.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "models/kinds.h"
#include "models/mapped_file.h"

namespace zolvek::models::detail {
namespace {

using Reason = ModelError::Reason;

// GDAL's reports kept off the console on this thread, the last one kept for
// a refusal to quote; GDAL's PixelIsPoint rule fixed whatever the
// environment says (GTIFF_POINT_GEO_IGNORE would leave the tie point on the
// corner of the geotransform).
class Quiet {
 public:
  Quiet() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", "FALSE");
  }
  ~Quiet() {
    CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
    CPLPopErrorHandler();
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

  // GDAL's last report, on the refusal's one line.
  static std::string last_message() {
    std::string message = CPLGetLastErrorMsg();
    std::replace(message.begin(), message.end(), '\n', ' ');
    return message.empty() ? std::string() : " (GDAL: " + message + ")";
  }
};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// The file mapped read-only and shown in GDAL's memory file system under a
// name of its own ending in the kind's extension; both undone when it goes.
class MemoryName {
 public:
  MemoryName(const std::filesystem::path& path, std::string_view extension) : file_(path) {
    static std::atomic<unsigned long> serial{0};
    name_ = "/vsimem/zolvek-models/" + std::to_string(serial++) + "." + std::string(extension);
    const std::span<const unsigned char> bytes = file_.bytes();
    // GDAL opens it read-only: the buffer is never written.
    VSILFILE* shown =
        VSIFileFromMemBuffer(name_.c_str(), const_cast<GByte*>(bytes.data()), bytes.size(), FALSE);
    if (shown == nullptr || VSIFCloseL(shown) != 0) {
      throw ModelError(Reason::cannot_open, path, "cannot be shown to GDAL");
    }
  }
  ~MemoryName() { VSIUnlink(name_.c_str()); }
  MemoryName(const MemoryName&) = delete;
  MemoryName& operator=(const MemoryName&) = delete;

  const std::string& name() const { return name_; }

 private:
  MappedFile file_;
  std::string name_;
};

struct Driver {
  const char* name;       // GDAL's short name
  const char* extension;  // the name the driver needs, or none
};

Driver driver_of(Kind kind) {
  switch (kind) {
    case Kind::gtx:
      return {"GTX", "gtx"};
    case Kind::byn:
      return {"BYN", "byn"};
    case Kind::geotiff:
      return {"GTiff", nullptr};
    case Kind::netcdf:
      return {"netCDF", nullptr};
    case Kind::arc_ascii:
      return {"AAIGrid", nullptr};
    case Kind::isg:
      break;
  }
  return {nullptr, nullptr};
}

// Only the four drivers read here are registered: registering all of GDAL's
// takes 2.6 ms of a process's start, these 0.3 ms.
void register_drivers() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    GDALRegister_GTiff();
    GDALRegister_netCDF();
    GDALRegister_AAIGrid();
    GDALRegister_BYN();
  });
}

Dataset open_raster(const std::string& name, const char* driver) {
  register_drivers();
  const char* const allowed[] = {driver, nullptr};
  return Dataset(GDALDataset::FromHandle(
      GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, allowed, nullptr, nullptr)));
}

// A CRS named as its users know it: "WGS 84 / UTM zone 32N (EPSG:32632)".
std::string crs_name(const OGRSpatialReference& crs) {
  std::string name = crs.GetName() != nullptr ? crs.GetName() : "unnamed";
  const char* authority = crs.GetAuthorityName(nullptr);
  const char* code = crs.GetAuthorityCode(nullptr);
  if (authority != nullptr && code != nullptr) {
    name.append(" (").append(authority).append(":").append(code).append(")");
  }
  return name;
}

// A file without a CRS is taken to be in degrees of latitude and longitude.
void refuse_projected(const std::filesystem::path& path, const GDALDataset& dataset) {
  const OGRSpatialReference* crs = dataset.GetSpatialRef();
  if (crs == nullptr || crs->IsEmpty() || crs->IsGeographic()) return;
  throw ModelError(
      Reason::projected, path,
      "a projected raster in " + crs_name(*crs) + ", not a grid of latitudes and longitudes");
}

int chosen_band(const std::filesystem::path& path, GDALDataset& dataset, int chosen) {
  const int count = dataset.GetRasterCount();
  if (count == 0) {
    const char** subdatasets = const_cast<const char**>(dataset.GetMetadata("SUBDATASETS"));
    const int grids = CSLCount(subdatasets) / 2;
    throw ModelError(
        Reason::not_a_grid, path,
        grids > 1 ? "holds " + std::to_string(grids) + " grids (subdatasets): a file of one is read"
                  : std::string("holds no raster band"));
  }
  if (chosen == 0 && count > 1) {
    throw ModelError(Reason::several_bands, path,
                     "holds " + std::to_string(count) + " bands: choose one (--band N)");
  }
  if (chosen > count) {
    throw ModelError(
        Reason::no_such_band, path,
        "has no band " + std::to_string(chosen) + " (it holds " + std::to_string(count) + ")");
  }
  return chosen == 0 ? 1 : chosen;
}

// The geometry of the raster's nodes, and whether its rows run from north
// to south.
struct Placement {
  Geometry geometry;
  bool north_first = false;
};

// Whether the dataset has coordinate variables in degrees (NetCDF's
// attributes, which GDAL shows as "variable#units" items): GDAL gives such a
// file no geotransform when their values are not evenly spaced.
bool has_degree_coordinates(GDALDataset& dataset) {
  for (const char* const* item = dataset.GetMetadata(); item != nullptr && *item != nullptr;
       ++item) {
    const std::string_view entry(*item);
    const std::size_t mark = entry.find("#units=");
    if (mark != std::string_view::npos && entry.substr(mark + 7).starts_with("degree")) return true;
  }
  return false;
}

Placement placement_of(const std::filesystem::path& path, GDALDataset& dataset) {
  double t[6];
  if (dataset.GetGeoTransform(t) != CE_None) {
    if (has_degree_coordinates(dataset)) {
      throw ModelError(Reason::uneven_spacing, path,
                       "its latitudes or longitudes are not evenly spaced");
    }
    throw ModelError(Reason::not_a_grid, path, "has no georeferencing: not a grid");
  }
  if (t[2] != 0.0 || t[4] != 0.0) {
    throw ModelError(Reason::uneven_spacing, path,
                     "rotated or sheared axes: not a grid of even latitude and longitude spacing");
  }
  if (!(t[1] > 0.0) || t[5] == 0.0 || !std::isfinite(t[1]) || !std::isfinite(t[5]) ||
      !std::isfinite(t[0]) || !std::isfinite(t[3])) {
    throw ModelError(Reason::uneven_spacing, path,
                     "its columns do not run from west to east at an even spacing");
  }
  Placement placement;
  Geometry& g = placement.geometry;
  g.columns = dataset.GetRasterXSize();
  g.rows = dataset.GetRasterYSize();
  g.dlon = t[1];
  g.lon0 = t[0] + 0.5 * t[1];
  placement.north_first = t[5] < 0.0;
  g.dlat = std::abs(t[5]);
  g.lat0 = placement.north_first ? t[3] + (g.rows - 0.5) * t[5] : t[3] + 0.5 * t[5];
  return placement;
}

// The band's values as doubles, rows from south to north, the no-data
// value (as the band stores it) a hole, the band's scale and offset
// applied; a scale of zero (a BYN file's factor left at zero) counts as none.
std::vector<double> read_values(const std::filesystem::path& path, GDALRasterBand& band,
                                const Placement& placement) {
  const Geometry& g = placement.geometry;
  std::vector<double> values = node_values(g.nodes());
  const std::size_t columns = static_cast<std::size_t>(g.columns);
  for (int row = 0; row < g.rows; ++row) {
    const int south_row = placement.north_first ? g.rows - 1 - row : row;
    double* line = values.data() + static_cast<std::size_t>(south_row) * columns;
    if (band.RasterIO(GF_Read, 0, row, g.columns, 1, line, g.columns, 1, GDT_Float64, 0, 0,
                      nullptr) != CE_None) {
      throw ModelError(
          Reason::not_a_grid, path,
          "row " + std::to_string(row + 1) + " cannot be read" + Quiet::last_message());
    }
  }
  int has_nodata = 0;
  double nodata = band.GetNoDataValue(&has_nodata);
  if (has_nodata && band.GetRasterDataType() == GDT_Float32) {
    nodata = static_cast<double>(static_cast<float>(nodata));
  }
  int has_scale = 0;
  int has_offset = 0;
  double scale = band.GetScale(&has_scale);
  const double offset = band.GetOffset(&has_offset);
  if (!has_scale || scale == 0.0) scale = 1.0;
  const bool scaled = scale != 1.0 || (has_offset && offset != 0.0);
  const double hole = std::numeric_limits<double>::quiet_NaN();
  for (double& value : values) {
    if (has_nodata && value == nodata) {
      value = hole;
    } else if (scaled) {
      value = value * scale + offset;
    }
  }
  return values;
}

}  // namespace

Raster read_with_gdal(const std::filesystem::path& path, Kind kind, const ReadOptions& options) {
  const Quiet quiet;
  const Driver driver = driver_of(kind);
  std::unique_ptr<MemoryName> memory;
  std::string name = path.string();
  if (driver.extension != nullptr) {
    memory = std::make_unique<MemoryName>(path, driver.extension);
    name = memory->name();
  }
  const Dataset dataset = open_raster(name, driver.name);
  if (!dataset) {
    throw ModelError(Reason::not_a_grid, path,
                     std::string("not a grid: GDAL's ") + driver.name + " driver refuses it" +
                         Quiet::last_message());
  }
  refuse_projected(path, *dataset);
  Raster raster;
  raster.kind = kind;
  raster.band = chosen_band(path, *dataset, options.band);
  const Placement placement = placement_of(path, *dataset);
  raster.geometry = placement.geometry;
  raster.values = read_values(path, *dataset->GetRasterBand(raster.band), placement);
  return raster;
}

}  // namespace zolvek::models::detail
