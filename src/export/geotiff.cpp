#include "export/geotiff.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "export/output_file.h"

namespace zolvek::export_grid {
namespace {

// GDAL's reports kept off the console, and a failure among them remembered.
class QuietErrors {
 public:
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

  static bool failed() { return CPLGetLastErrorType() >= CE_Failure; }
};

// The node spacing from `from` to `to` over `intervals`: the nearest to the
// quotient for which from + intervals x spacing, rounded once as a reader
// computes it, passes `to`. The last node then lies within a rounding of the
// bound, and a point on the bound itself is inside the grid for a reader
// that tests its extent strictly (the transformation library's grid shift
// refuses a point on an edge computed exactly at it).
double spacing_to(double from, double to, int intervals) {
  const double n = intervals;
  const double toward = to > from ? HUGE_VAL : -HUGE_VAL;
  double spacing = (to - from) / n;
  while (to > from ? from + n * spacing <= to : from + n * spacing >= to) {
    spacing = std::nextafter(spacing, toward);
  }
  return spacing;
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// The samples, rows from north to south (the lattice's run from south to north).
bool write_samples(GDALRasterBand& band, const Lattice& lattice) {
  const int rows = static_cast<int>(lattice.lat.size());
  const int columns = static_cast<int>(lattice.lon.size());
  for (int row = 0; row < rows; ++row) {
    const float* line =
        &lattice.values[static_cast<std::size_t>(rows - 1 - row) * lattice.lon.size()];
    if (band.RasterIO(GF_Write, 0, row, columns, 1, const_cast<float*>(line), columns, 1,
                      GDT_Float32, 0, 0, nullptr) != CE_None) {
      return false;
    }
  }
  return true;
}

bool has_epsg_code(const OGRSpatialReference& crs) {
  const char* authority = crs.GetAuthorityName(nullptr);
  return authority != nullptr && std::string_view(authority) == "EPSG";
}

// The GeoKeys: the interpolation CRS, a geographic 2D CRS. A geoid model
// with a target CRS also gets the VerticalGeoKey that the grid profile gives
// geoid models, the geographic 3D CRS of the same datum in which its
// ellipsoidal heights are (EPSG:4979 beside EPSG:4326), which GeoTIFF 1.1
// writes as that key beside the 2D CRS's.
bool set_crs(GDALDataset& dataset, const GridLabels& labels) {
  OGRSpatialReference crs;
  if (crs.importFromEPSG(labels.crs_epsg) != OGRERR_NONE) return false;
  if (labels.target_crs_epsg != 0 && labels.kind.description == GEOID_UNDULATION.description) {
    OGRSpatialReference heights(crs);
    if (heights.PromoteTo3D(nullptr) == OGRERR_NONE && has_epsg_code(heights)) crs = heights;
  }
  return dataset.SetSpatialRef(&crs) == CE_None;
}

bool write_dataset(const std::string& name, const Lattice& lattice, const GridLabels& labels) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (driver == nullptr) return false;
  const char* const options[] = {"COMPRESS=DEFLATE",    "PREDICTOR=3",      "TILED=YES",
                                 "BLOCKXSIZE=256",      "BLOCKYSIZE=256",   "ENDIANNESS=LITTLE",
                                 "GEOTIFF_VERSION=1.1", "BIGTIFF=IF_SAFER", nullptr};
  const int rows = static_cast<int>(lattice.lat.size());
  const int columns = static_cast<int>(lattice.lon.size());
  Dataset dataset(
      driver->Create(name.c_str(), columns, rows, 1, GDT_Float32, const_cast<char**>(options)));
  if (!dataset) return false;

  // The tie point is the north-west node itself: GDAL otherwise moves a
  // PixelIsPoint tie point by half a pixel from the geotransform's corner,
  // which would put the first row and column off the bounds by a rounding.
  dataset->SetMetadataItem("AREA_OR_POINT", "Point");
  const double lon_step = spacing_to(lattice.lon.front(), lattice.lon.back(), columns - 1);
  const double lat_step = spacing_to(lattice.lat.back(), lattice.lat.front(), rows - 1);
  double transform[6] = {lattice.lon.front(), lon_step, 0.0, lattice.lat.back(), 0.0, lat_step};
  if (dataset->SetGeoTransform(transform) != CE_None || !set_crs(*dataset, labels)) return false;

  dataset->SetMetadataItem("TYPE", std::string(labels.kind.type).c_str());
  if (labels.target_crs_epsg != 0) {
    dataset->SetMetadataItem("target_crs_epsg_code",
                             std::to_string(labels.target_crs_epsg).c_str());
  }
  dataset->SetMetadataItem("area_of_use", labels.area_of_use.c_str());
  dataset->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", labels.image_description.c_str());
  dataset->SetMetadataItem("TIFFTAG_DATETIME", labels.date_time.c_str());
  if (!labels.copyright.empty()) {
    dataset->SetMetadataItem("TIFFTAG_COPYRIGHT", labels.copyright.c_str());
  }
  GDALRasterBand& band = *dataset->GetRasterBand(1);
  band.SetDescription(std::string(labels.kind.description).c_str());
  if (band.SetUnitType("metre") != CE_None || !write_samples(band, lattice)) return false;
  // Closing writes what is left; a failure of it is in GDAL's last error.
  dataset.reset();
  return !QuietErrors::failed();
}

}  // namespace

bool is_geographic_2d(int code) {
  const QuietErrors quiet;
  OGRSpatialReference crs;
  return crs.importFromEPSG(code) == OGRERR_NONE && crs.IsGeographic() && crs.GetAxesCount() == 2;
}

bool is_vertical(int code) {
  const QuietErrors quiet;
  OGRSpatialReference crs;
  return crs.importFromEPSG(code) == OGRERR_NONE && crs.IsVertical() && !crs.IsCompound();
}

bool write_geotiff(const std::string& path, const Lattice& lattice, const GridLabels& labels) {
  GDALAllRegister();
  const QuietErrors quiet;
  TemporaryFile file(path);
  if (!file.created()) return false;
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", "TRUE");
  const bool written = write_dataset(file.name(), lattice, labels);
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
  return written && file.commit();
}

}  // namespace zolvek::export_grid
