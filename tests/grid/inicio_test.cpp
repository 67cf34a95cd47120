// INICIO in-process: where each grid number goes, the node axes, the grid's
// sizes, and the geometries that read nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "grid/grid.h"
#include "records/io/failure.h"
#include "support/ending.h"
#include "support/expected.h"
#include "support/folder.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using grid::TOOL;

class Inicio : public ::testing::Test {
 protected:
  void write_grid(const std::string& text) { std::ofstream(grid::GRID_FILE) << text; }

  // FGRID(i, j) of a grid: (i - 1) + NX (j - 1).
  static double fgrid(const grid::Grid& g, int i, int j) {
    return g.FGRID[static_cast<std::size_t>(i - 1) +
                   static_cast<std::size_t>(g.NX()) * static_cast<std::size_t>(j - 1)];
  }

  const test_support::WorkingFolder dir_{"zolvek-inicio"};
  const test_support::EndsThrow ends_throw_;
};

TEST_F(Inicio, LoadsTheToolGridInRowOrderAndBuildsTheAxes) {
  std::string text;
  for (int k = 0; k < TOOL.NX * TOOL.NY; ++k) text += std::to_string(k) + "\n";
  write_grid(text);
  const grid::Grid g = grid::INICIO(TOOL.NX, TOOL.NY, TOOL.LAT0, TOOL.LON0, TOOL.XSTEP);

  ASSERT_EQ(g.FGRID.size(), 560u * 160u);
  for (int k = 0; k < TOOL.NX * TOOL.NY; ++k) {
    ASSERT_EQ(fgrid(g, k % 560 + 1, k / 560 + 1), k) << "number " << k;
  }
  ASSERT_EQ(g.XAXIS.size(), 560u);
  ASSERT_EQ(g.YAXIS.size(), 160u);
  EXPECT_EQ(g.XAXIS[0], -10.0);
  EXPECT_EQ(g.XAXIS[1], -9.974999999627471);
  EXPECT_EQ(g.XAXIS[559], 3.9750002082437277);
  EXPECT_EQ(g.YAXIS[0], 40.0);
  EXPECT_EQ(g.YAXIS[1], 40.02500000037253);
  EXPECT_EQ(g.YAXIS[159], 43.975000059232116);
  for (int i = 1; i <= TOOL.NX; ++i) {
    ASSERT_EQ(g.XAXIS[static_cast<std::size_t>(i - 1)], -10.0 + (i - 1) * TOOL.XSTEP);
  }
}

// Rows of NX values; each read takes the first value of the next record
// holding one; a slash leaves the element zero.
TEST_F(Inicio, SmallGeometryHasRowsOfNxAndOneValuePerRecord) {
  write_grid("1 99 98\n\n2\n/\n4,7\n  \n5\n6\n8\n");
  const grid::Grid g = grid::INICIO(3, 2, 1.5, -2.0, 0.5);

  const double expected[] = {1.0, 2.0, 0.0, 4.0, 5.0, 6.0};
  ASSERT_EQ(g.FGRID.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(g.FGRID[k], expected[k]) << k;
  EXPECT_EQ(fgrid(g, 1, 2), 4.0);
  ASSERT_EQ(g.XAXIS.size(), 3u);
  ASSERT_EQ(g.YAXIS.size(), 2u);
  EXPECT_EQ(g.XAXIS[0], -2.0);
  EXPECT_EQ(g.XAXIS[2], -1.0);
  EXPECT_EQ(g.YAXIS[1], 2.0);
}

// A geometry beyond 560 nodes along an axis (once the capacity of a fixed
// storage) loads like any other; each axis has a spacing of its own.
TEST_F(Inicio, GeometryOfAnySizeAndSpacingLoads) {
  std::string text;
  for (int k = 0; k < 700 * 3; ++k) text += std::to_string(k) + "\n";
  write_grid(text);
  const grid::Grid g = grid::load_grid(grid::GRID_FILE, {700, 3, 10.0, 20.0, 0.25, 2.0});
  ASSERT_EQ(g.FGRID.size(), 2100u);
  EXPECT_EQ(fgrid(g, 700, 3), 2099.0);
  EXPECT_EQ(g.XAXIS[699], 20.0 + 699 * 0.25);
  EXPECT_EQ(g.YAXIS[2], 14.0);
  const grid::Window w = g.window();
  EXPECT_EQ(w.lon_max, static_cast<float>(20.0 + 699 * 0.25));
  EXPECT_EQ(w.lat_max, 14.0f);
}

struct Degenerate {
  int nx, ny;
  int x_written, y_written;
};

TEST_F(Inicio, EmptyGeometryReadsNothingAndWritesOnlyTheAxesItHas) {
  const Degenerate cases[] = {
      {4, 0, 4, 0}, {4, -3, 4, 0}, {0, 3, 0, 3}, {-1, 2, 0, 2}, {0, 0, 0, 0}};
  write_grid("");  // any read would end with failure 24
  for (const Degenerate& c : cases) {
    SCOPED_TRACE("NX " + std::to_string(c.nx) + ", NY " + std::to_string(c.ny));
    const grid::Grid g = grid::INICIO(c.nx, c.ny, 40.0, -10.0, TOOL.XSTEP);
    EXPECT_EQ(g.XAXIS.size(), static_cast<std::size_t>(c.x_written));
    EXPECT_EQ(g.YAXIS.size(), static_cast<std::size_t>(c.y_written));
    for (std::size_t i = 0; i < g.XAXIS.size(); ++i) EXPECT_EQ(g.XAXIS[i], -10.0 + i * TOOL.XSTEP);
    for (std::size_t j = 0; j < g.YAXIS.size(); ++j) EXPECT_EQ(g.YAXIS[j], 40.0 + j * TOOL.XSTEP);
    EXPECT_EQ(g.FGRID.size(), 0u);
  }
}

TEST_F(Inicio, EmptyGeometryStillNeedsTheGridFile) {
  const auto ending =
      test_support::until_end([] { (void)grid::INICIO(4, 0, 40.0, -10.0, TOOL.XSTEP); });
  ASSERT_TRUE(ending.has_value()) << "INICIO returned without ZOLVEK.dat";
  EXPECT_EQ(ending->status, records::failure_status(29));
  EXPECT_EQ(ending->line,
            test_support::failure_line(29, "file not found", 1, fs::current_path() / "ZOLVEK.dat"));
}

}  // namespace
