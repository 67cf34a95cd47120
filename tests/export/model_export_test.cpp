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
  for (int k = 0; k < 6 * 5; ++k) values.push_back(static_cast<float>(10.0 * std::sin(0.9 * k)));
  test_support::write_gtx(file, {40.0, 10.0, 0.5, 0.25, 5, 6}, values);
}

TEST(ModelExport, EverySampleIsTheLibrarysValueForTheOrdersAsked) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-model");
  const fs::path dir = work.path();
  write_gtx(dir / "model");
  const auto exported = run_export(
      {"-g", "model", "--orders", "4,2", "--subdivide", "3", "out.tif"}, dir, captures.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  LoadOptions options;
  options.orders = {4, 2};
  const Surface surface = Surface::load(dir / "model", options);
  const Lattice lattice = export_grid::sample_subdivided(surface, 3);
  ASSERT_EQ(lattice.lat.size(), 4u * 3 + 1);
  ASSERT_EQ(lattice.lon.size(), 5u * 3 + 1);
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
      const float library =
          lattice.value(lattice.lat.size() - 1 - r, c);  // north first in the file
      differing += std::bit_cast<std::uint32_t>(samples[r * lattice.lon.size() + c]) !=
                   std::bit_cast<std::uint32_t>(library);
    }
  }
  EXPECT_EQ(differing, 0u);
  // Another order gives another surface.
  const Surface cubic = Surface::load(dir / "model", {});
  EXPECT_NE(*cubic.value(40.3, 10.6), *surface.value(40.3, 10.6));
}

TEST(ModelExport, AModelRefusedAsTheToolRefusesIt) {
  const Folder captures("zolvek-export-captures");
  const Folder work("zolvek-export-model");
  const fs::path dir = work.path();
  write_gtx(dir / "model");
  const auto tool = run_child({.argv = {ZOLVEK_TOOL, "-g", "model", "--orders", "3,6"},
                               .folder = dir,
                               .captures = captures.path()});
  const auto exported =
      run_export({"-g", "model", "--orders", "3,6", "out.tif"}, dir, captures.path());
  EXPECT_NE(tool.status, 0);
  EXPECT_EQ(exported.status, tool.status);
  EXPECT_EQ(exported.err, tool.err);
  EXPECT_NE(exported.err.find("only 5 rows, fewer than the order 6 along latitude"),
            std::string::npos)
      << exported.err;
  EXPECT_FALSE(fs::exists(dir / "out.tif"));
}

}  // namespace
