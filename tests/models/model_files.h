// Small model files the models tests write with GDAL (and ISG files as
// text), of known geometry and values.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "models/models.h"

namespace zolvek::models_test {

// A model of 5 x 4 nodes from 40 N, 10 E, 0.5 degrees apart in latitude and
// 0.25 in longitude; the value of node (column, row) from the south-west is
// 10 x row + column + 0.125 (exact in single precision), the node of column
// 2, row 1 a hole.
inline constexpr models::Geometry SMALL{5, 4, 40.0, 10.0, 0.5, 0.25};
inline constexpr int HOLE_COLUMN = 2;
inline constexpr int HOLE_ROW = 1;

inline bool is_hole(int column, int row) {
  return column == HOLE_COLUMN && row == HOLE_ROW;
}
inline double small_value(int column, int row) {
  return 10.0 * row + column + 0.125;
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// How a test file is written.
struct Writing {
  const char* driver;               // GDAL's short name
  GDALDataType type = GDT_Float64;  // the stored samples
  double nodata = -9999.0;          // what a hole is written as
  double scale = 1.0;               // stored = value / scale
  bool point = false;               // AREA_OR_POINT=Point
  bool south_up = false;            // rows from south to north in GDAL's raster
  int epsg = 4326;
  int bands = 1;              // band b holds the values + 100 x (b - 1)
  double rotation = 0.0;      // the geotransform's row rotation term
  bool georeferenced = true;  // a geotransform and a CRS at all
  bool set_nodata = true;     // the hole's value declared as no-data
};

// Writes SMALL at `path` as `writing` says; GDAL's reports and its sidecar
// files kept away.
inline void write_small(const std::filesystem::path& path, const Writing& writing) {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  const models::Geometry& g = SMALL;
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  Dataset source(memory->Create("", g.columns, g.rows, writing.bands, writing.type, nullptr));
  const double north = g.latitude(g.rows - 1) + g.dlat / 2;
  const double south = g.lat0 - g.dlat / 2;
  double transform[6] = {g.lon0 - g.dlon / 2, g.dlon, 0.0, north, 0.0, -g.dlat};
  if (writing.south_up) {
    transform[3] = south;
    transform[5] = g.dlat;
  }
  transform[2] = writing.rotation;
  OGRSpatialReference crs;
  crs.importFromEPSG(writing.epsg);
  if (writing.georeferenced) {
    source->SetGeoTransform(transform);
    source->SetSpatialRef(&crs);
  }
  if (writing.point) source->SetMetadataItem("AREA_OR_POINT", "Point");
  for (int b = 1; b <= writing.bands; ++b) {
    std::vector<double> line(static_cast<std::size_t>(g.columns));
    GDALRasterBand& band = *source->GetRasterBand(b);
    for (int raster_row = 0; raster_row < g.rows; ++raster_row) {
      const int row = writing.south_up ? raster_row : g.rows - 1 - raster_row;
      for (int column = 0; column < g.columns; ++column) {
        line[static_cast<std::size_t>(column)] =
            is_hole(column, row) ? writing.nodata
                                 : (small_value(column, row) + 100.0 * (b - 1)) / writing.scale;
      }
      if (band.RasterIO(GF_Write, 0, raster_row, g.columns, 1, line.data(), g.columns, 1,
                        GDT_Float64, 0, 0, nullptr) != CE_None) {
        throw std::runtime_error("cannot write a row of " + path.string());
      }
    }
    if (writing.set_nodata) band.SetNoDataValue(writing.nodata);
    if (writing.scale != 1.0) band.SetScale(writing.scale);
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(writing.driver);
  Dataset written(driver->CreateCopy(path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  CPLPopErrorHandler();
  if (!written) throw std::runtime_error("GDAL cannot write " + path.string());
}

// A NetCDF file of one 4 x 5 grid on the latitudes and longitudes given,
// by GDAL's multidimensional writer.
inline void write_netcdf_axes(const std::filesystem::path& path, std::vector<double> lat,
                              std::vector<double> lon) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  Dataset dataset(driver->CreateMultiDimensional(path.c_str(), nullptr, nullptr));
  if (!dataset) throw std::runtime_error("GDAL cannot write " + path.string());
  const auto root = dataset->GetRootGroup();
  const auto type = GDALExtendedDataType::Create(GDT_Float64);
  const auto axis = [&](const char* name, const char* kind, const char* direction,
                        const char* units, std::vector<double>& values) {
    auto dimension = root->CreateDimension(name, kind, direction, values.size());
    auto array = root->CreateMDArray(name, {dimension}, type);
    const GUInt64 start[1] = {0};
    const std::size_t count[1] = {values.size()};
    array->Write(start, count, nullptr, nullptr, type, values.data());
    array->CreateAttribute("units", {}, GDALExtendedDataType::CreateString())->Write(units);
    return dimension;
  };
  const auto rows = axis("lat", "HORIZONTAL_Y", "NORTH", "degrees_north", lat);
  const auto columns = axis("lon", "HORIZONTAL_X", "EAST", "degrees_east", lon);
  std::vector<double> values(lat.size() * lon.size(), 1.0);
  const GUInt64 start[2] = {0, 0};
  const std::size_t count[2] = {lat.size(), lon.size()};
  root->CreateMDArray("geoid", {rows, columns}, type)
      ->Write(start, count, nullptr, nullptr, type, values.data());
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The values of SMALL as text rows from north to south, the hole as `hole`.
inline std::string rows_north_first(const std::string& hole) {
  std::string text;
  for (int row = SMALL.rows - 1; row >= 0; --row) {
    for (int column = 0; column < SMALL.columns; ++column) {
      text += is_hole(column, row) ? hole : std::to_string(small_value(column, row));
      text += column + 1 < SMALL.columns ? " " : "\n";
    }
  }
  return text;
}

// An ISG 1.0 header of SMALL.
inline const std::string ISG_1_HEADER =
    R"(begin_of_head ================================================
model name = TEST
lat min = 40.0
lat max = 41.5
lon min = 10.0
lon max = 11.0
delta lat = 0.5
delta lon = 0.25
nrows = 4
ncols = 5
nodata = -9999
ISG format = 1.0
end_of_head ==================================================
)";

}  // namespace zolvek::models_test
