// zolvek-export on a model file other than the text grid: --orders, every
// sample the library's value at its node for the same model, and a model
// refused as zolvek refuses it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "export/density.h"
#include "exported.h"
#include "support/files.h"
#include "support/gtx.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using namespace zolvek::test_support;

// 6 columns by 5 rows from 40 N, 10 E, curved values.
void write_gtx(const fs::path& file) {
  std::vector<float> values;
  // Thirty samples, one for each node of the 5 by 6 grid, none of them on a straight line that
  // every interpolation order would reproduce alike.
  for (int k = 0; k < 6 * 5; ++k) values.push_back(static_cast<float>(10.0 * std::sin(0.9 * k)));
  // The header holds the south-west node, the steps in latitude and longitude, then rows and
  // columns: 40 + 4 * 0.5 = 42 N and 10 + 5 * 0.25 = 11.25 E are the far edges. The qualified name
  // is needed, since this function hides the helper of the same name.
  test_support::write_gtx(file, {40.0, 10.0, 0.5, 0.25, 5, 6}, values);
}

// Exports with explicit orders and density, then rebuilds the same lattice through the library and
// compares the two bit for bit.
TEST(ModelExport, EverySampleIsTheLibrarysValueForTheOrdersAsked) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-model");
  const fs::path dir = work.path();
  write_gtx(dir / "model");
  const auto exported = run_export(
      {"-g", "model", "--orders", "4,2", "--subdivide", "3", "out.tif"}, dir, captures.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  LoadOptions options;
  // Must match the --orders argument above, in the same sequence, or the two sides sample
  // different surfaces.
  options.orders = {4, 2};
  const Surface surface = Surface::load(dir / "model", options);
  const Lattice lattice = export_grid::sample_subdivided(surface, 3);
  // Five rows bound 4 intervals, each cut in 3, so 13 lattice rows; six columns give 5 * 3 + 1 =
  // 16.
  ASSERT_EQ(lattice.lat.size(), 4u * 3 + 1);
  ASSERT_EQ(lattice.lon.size(), 5u * 3 + 1);
  // GDAL opens nothing until its drivers are registered; repeating the call is harmless.
  GDALAllRegister();
  const std::unique_ptr<GDALDataset> grid(
      GDALDataset::Open((dir / "out.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_TRUE(grid);
  const int rows = grid->GetRasterYSize(), columns = grid->GetRasterXSize();
  ASSERT_EQ(static_cast<std::size_t>(rows), lattice.lat.size());
  ASSERT_EQ(static_cast<std::size_t>(columns), lattice.lon.size());
  std::vector<float> samples(static_cast<std::size_t>(rows * columns));
  ASSERT_EQ(grid->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, columns, rows, samples.data(), columns,
                                             rows, GDT_Float32, 0, 0, nullptr),
            CE_None);
  std::size_t differing = 0;
  for (std::size_t r = 0; r < lattice.lat.size(); ++r) {
    for (std::size_t c = 0; c < lattice.lon.size(); ++c) {
      // The lattice counts its rows from the south, so file row 0 is lattice row 12 and file row
      // 12 is lattice row 0.
      const float library =
          lattice.value(lattice.lat.size() - 1 - r, c);  // north first in the file
      // Comparing bits rather than values also tells 0 from -0 and lets equal NaNs match.
      // Mismatches are counted, so a bad export gives one failure instead of up to 208.
      differing += std::bit_cast<std::uint32_t>(samples[r * lattice.lon.size() + c]) !=
                   std::bit_cast<std::uint32_t>(library);
    }
  }
  EXPECT_EQ(differing, 0u);
  // Another order gives another surface.
  const Surface cubic = Surface::load(dir / "model", {});
  // The point lies between nodes in both directions, where the choice of order shows.
  EXPECT_NE(*cubic.value(40.3, 10.6), *surface.value(40.3, 10.6));
}

// The samples of a file, north first as the file holds them.
std::vector<float> samples_of(const fs::path& file, int& rows, int& columns, double (&t)[6]) {
  GDALAllRegister();
  const std::unique_ptr<GDALDataset> grid(
      GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  // An empty result stands for a file that can't be opened or read; in the first case rows,
  // columns and t keep the caller's values.
  if (!grid) return {};
  rows = grid->GetRasterYSize();
  columns = grid->GetRasterXSize();
  grid->GetGeoTransform(t);
  std::vector<float> samples(static_cast<std::size_t>(rows * columns));
  if (grid->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, columns, rows, samples.data(), columns, rows,
                                       GDT_Float32, 0, 0, nullptr) != CE_None) {
    return {};
  }
  return samples;
}

// --region: the lattice over the grid cells around the region, each sample
// the library's value at its node; on a global model across the seam.
TEST(ModelExport, ARegionIsExportedOverTheNodesAroundIt) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-region");
  const fs::path dir = work.path();
  write_gtx(dir / "strip");  // 40 to 42 N, 10 to 11.25 E
  std::vector<float> circle;
  for (int k = 0; k < 8 * 5; ++k) circle.push_back(static_cast<float>(std::cos(0.7 * k)));
  // Eight columns of 45 degrees close the full circle: the last stands at 135 E, and the cell
  // after it ends at 180, the first column again.
  test_support::write_gtx(dir / "global", {-60.0, -180.0, 30.0, 45.0, 5, 8}, circle);
  // Each region edge moves outward to the next node unless the window ends first: with steps of
  // 0.5, 40.6 to 41.4 becomes 40.5 to 41.5; with steps of 45, 170 to 190 becomes 135 to 225.
  const struct {
    const char* model;
    const char* region;
    double south, north, west, east;  // the nodes around it
  } cases[] = {
      {"strip", "40.6,41.4,10.3,10.7", 40.5, 41.5, 10.25, 10.75},
      {"strip", "30,50,0,20", 40.0, 42.0, 10.0, 11.25},  // no wider than the window
      {"global", "-10,10,170,190", -30.0, 30.0, 135.0, 225.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.region);
    // Without this, the output of the previous case could pass for this one's.
    fs::remove(dir / "out.tif");
    const auto exported = run_export(
        {"-g", c.model, "--region", c.region, "--subdivide", "2", "out.tif"}, dir, captures.path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    int rows = 0, columns = 0;
    double t[6];
    const std::vector<float> samples = samples_of(dir / "out.tif", rows, columns, t);
    ASSERT_FALSE(samples.empty());
    const Surface surface = Surface::load(dir / c.model, {});
    const Geometry g = surface.geometry();
    // Two steps to a cell and one closing node: the first case gives (41.5 - 40.5) / 0.5 * 2 + 1 =
    // 5 rows. Rounding guards against a quotient just under the whole number.
    EXPECT_EQ(rows, static_cast<int>(std::lround((c.north - c.south) / g.dlat * 2)) + 1);
    EXPECT_EQ(columns, static_cast<int>(std::lround((c.east - c.west) / g.dlon * 2)) + 1);
    // PixelIsPoint: the tie point on the north-west node, half a step out.
    EXPECT_NEAR(t[0] + t[1] / 2, c.west, 1e-9);
    // t[5] is negative in a north-up file, so half of it leads south from the outer edge to the
    // first row's nodes.
    EXPECT_NEAR(t[3] + t[5] / 2, c.north, 1e-9);
    std::size_t differing = 0;
    for (int r = 0; r < rows; ++r) {
      for (int k = 0; k < columns; ++k) {
        // Longitude runs on past 180 here, up to 225 in the global case, so the library is asked
        // across the seam too.
        const double lat = c.north - r * g.dlat / 2, lon = c.west + k * g.dlon / 2;
        const std::optional<float> value = surface.value(lat, lon);
        // A node without a value counts as differing, and the test for it comes first so that an
        // empty optional is never read. The coordinates are recomputed here, hence a tolerance:
        // for values between 8 and 16 it admits one Float32 step, about 9.5e-7.
        differing += !value ||
                     std::fabs(*value - samples[static_cast<std::size_t>(r * columns + k)]) > 1e-6f;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST(ModelExport, ARegionOutsideTheWindowOrMalformedIsRefused) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-region");
  const fs::path dir = work.path();
  write_gtx(dir / "strip");
  // An empty text in says marks a region that must be accepted; any other is looked for in the
  // error output.
  const struct {
    const char* region;
    const char* says;
  } cases[] = {
      {"50,51,10,11", "zolvek-export: the --region shares no grid cell with the grid window"},
      {"40.1,40.2,10.3,10.4", ""},  // within one cell: its nodes around it are exported
      {"41,40,10,11", "--region takes SOUTH,NORTH,WEST,EAST"},
      {"40,41,10", "--region takes SOUTH,NORTH,WEST,EAST"},
      {"40,41,10,11,12", "--region takes SOUTH,NORTH,WEST,EAST"},
      {"-91,41,10,11", "--region takes SOUTH,NORTH,WEST,EAST"},
      {"40,41,0,400", "--region takes SOUTH,NORTH,WEST,EAST"},
      {"40,41,nan,11", "--region takes SOUTH,NORTH,WEST,EAST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    // The accepted case leaves a file behind, which would break the check for no output in the
    // cases after it.
    fs::remove(dir / "out.tif");
    const auto exported =
        run_export({"-g", "strip", "--region", c.region, "out.tif"}, dir, captures.path());
    if (*c.says == '\0') {
      EXPECT_EQ(exported.status, 0) << exported.err;
      EXPECT_TRUE(fs::exists(dir / "out.tif"));
      continue;
    }
    EXPECT_EQ(exported.status, 2);
    EXPECT_NE(exported.err.find(c.says), std::string::npos) << exported.err;
    EXPECT_FALSE(fs::exists(dir / "out.tif"));
  }
}

// Runs both programs on the same model and orders and expects the same status and the same error
// text from each.
TEST(ModelExport, AModelRefusedAsTheToolRefusesIt) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-model");
  const fs::path dir = work.path();
  write_gtx(dir / "model");
  // The second order applies to latitude, where 6 exceeds the model's 5 rows; the first, 3, fits
  // its 6 columns.
  const auto tool = run_child({.argv = {ZOLVEK_TOOL, "-g", "model", "--orders", "3,6"},
                               .folder = dir,
                               .captures = captures.path()});
  const auto exported =
      run_export({"-g", "model", "--orders", "3,6", "out.tif"}, dir, captures.path());
  // Equal statuses alone would also hold if both programs succeeded.
  EXPECT_NE(tool.status, 0);
  EXPECT_EQ(exported.status, tool.status);
  EXPECT_EQ(exported.err, tool.err);
  // Ties the refusal to the order, so that two identical but unrelated errors don't pass.
  EXPECT_NE(exported.err.find("only 5 rows, fewer than the order 6 along latitude"),
            std::string::npos)
      << exported.err;
  EXPECT_FALSE(fs::exists(dir / "out.tif"));
}

}  // namespace
