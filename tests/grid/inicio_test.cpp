// INICIO in-process: where each grid number goes, the node axes, and the
// geometries that read nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "grid/grid.h"
#include "records/io/failure.h"
#include "storage/storage.h"
#include "support/ending.h"
#include "support/expected.h"
#include "support/folder.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using storage::DATA_2D;

// Runs grid::INICIO in process and checks what it leaves in the shared DATA_2D arrays. The fixture
// fills FGRID and both axes with a value that no grid number or coordinate here takes, so an
// element still holding it was not written. A test then puts a grid file in the working folder,
// calls INICIO and reads the arrays back, looking both at the elements expected to change and at
// their neighbours.
constexpr double SENTINEL = -777.0;

class Inicio : public ::testing::Test {
 protected:
  void SetUp() override {
    DATA_2D.FGRID.fill(SENTINEL);
    DATA_2D.XAXIS.fill(SENTINEL);
    DATA_2D.YAXIS.fill(SENTINEL);
  }
  void write_grid(const std::string& text) { std::ofstream(grid::GRID_FILE) << text; }

  // Takes 1-based indices, with i running fastest and 560 elements to each j whatever NX is:
  // fgrid(2, 3) is element 1 + 560 * 2 = 1121.
  static double fgrid(int i, int j) {
    return DATA_2D.FGRID[static_cast<std::size_t>(i - 1) + 560 * static_cast<std::size_t>(j - 1)];
  }

  const test_support::WorkingFolder dir_{"zolvek-inicio"};
  const test_support::EndsThrow ends_throw_;
};

TEST_F(Inicio, LoadsTheToolGridInRowOrderAndBuildsTheAxes) {
  std::string text;
  for (int k = 0; k < grid::TOOL.NX * grid::TOOL.NY; ++k) text += std::to_string(k) + "\n";
  write_grid(text);
  grid::INICIO(grid::TOOL.NX, grid::TOOL.NY, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);

  for (int k = 0; k < grid::TOOL.NX * grid::TOOL.NY; ++k) {
    // Number 559 belongs at (560, 1) and number 560 at (1, 2).
    ASSERT_EQ(fgrid(k % 560 + 1, k / 560 + 1), k) << "number " << k;
  }
  EXPECT_EQ(fgrid(1, 161), SENTINEL);

  EXPECT_EQ(DATA_2D.XAXIS[0], -10.0);
  // The step is 0.025 rounded to single precision, slightly more than 0.025, so by node 560 the
  // excess reaches the seventh decimal.
  EXPECT_EQ(DATA_2D.XAXIS[1], -9.974999999627471);
  EXPECT_EQ(DATA_2D.XAXIS[559], 3.9750002082437277);
  EXPECT_EQ(DATA_2D.YAXIS[0], 40.0);
  EXPECT_EQ(DATA_2D.YAXIS[1], 40.02500000037253);
  EXPECT_EQ(DATA_2D.YAXIS[159], 43.975000059232116);
  EXPECT_EQ(DATA_2D.YAXIS[160], SENTINEL);
  // Exact equality holds only if each node is computed from its index; adding the step repeatedly
  // would gather rounding errors.
  for (int i = 1; i <= grid::TOOL.NX; ++i) {
    ASSERT_EQ(DATA_2D.XAXIS[static_cast<std::size_t>(i - 1)], -10.0 + (i - 1) * grid::TOOL.STEP);
  }
}

// Rows keep the leading dimension 560; each read takes the first value of the
// next record holding one; a slash leaves the element as it was.
TEST_F(Inicio, SmallGeometryUsesRowsOf560AndOneValuePerRecord) {
  // Six reads for 3 x 2 nodes: 1, 2, the slash, 4, 5 and 6. The blank records are passed over and
  // the 8 is left unread.
  write_grid("1 99 98\n\n2\n/\n4,7\n  \n5\n6\n8\n");
  int nx = 3, ny = 2;
  double lat0 = 1.5, lon0 = -2.0, step = 0.5;
  grid::INICIO(nx, ny, lat0, lon0, step);

  EXPECT_EQ(fgrid(1, 1), 1.0);
  EXPECT_EQ(fgrid(2, 1), 2.0);
  EXPECT_EQ(fgrid(3, 1), SENTINEL);
  EXPECT_EQ(fgrid(4, 1), SENTINEL);
  EXPECT_EQ(fgrid(1, 2), 4.0);
  EXPECT_EQ(fgrid(2, 2), 5.0);
  EXPECT_EQ(fgrid(3, 2), 6.0);
  EXPECT_EQ(fgrid(1, 3), SENTINEL);
  EXPECT_EQ(DATA_2D.XAXIS[0], -2.0);
  EXPECT_EQ(DATA_2D.XAXIS[2], -1.0);
  EXPECT_EQ(DATA_2D.XAXIS[3], SENTINEL);
  EXPECT_EQ(DATA_2D.YAXIS[1], 2.0);
  EXPECT_EQ(DATA_2D.YAXIS[2], SENTINEL);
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
    DATA_2D.XAXIS.fill(SENTINEL);
    DATA_2D.YAXIS.fill(SENTINEL);
    int nx = c.nx, ny = c.ny;
    double lat0 = 40.0, lon0 = -10.0, step = grid::TOOL.STEP;
    grid::INICIO(nx, ny, lat0, lon0, step);
    for (int i = 0; i < 6; ++i) {
      // Compares two truths, so it fails both when an expected coordinate is missing and when one
      // is written past the count.
      EXPECT_EQ(DATA_2D.XAXIS[i] == SENTINEL, i >= c.x_written) << "XAXIS " << i + 1;
      EXPECT_EQ(DATA_2D.YAXIS[i] == SENTINEL, i >= c.y_written) << "YAXIS " << i + 1;
    }
    EXPECT_EQ(fgrid(1, 1), SENTINEL);
  }
}

TEST_F(Inicio, EmptyGeometryStillNeedsTheGridFile) {
  const auto ending =
      test_support::until_end([] { grid::INICIO(4, 0, 40.0, -10.0, grid::TOOL.STEP); });
  ASSERT_TRUE(ending.has_value()) << "INICIO returned without ZOLVEK.dat";
  EXPECT_EQ(ending->status, records::failure_status(29));
  EXPECT_EQ(ending->line,
            test_support::failure_line(29, "file not found", 1, fs::current_path() / "ZOLVEK.dat"));
  // With NX 4 and the file present, four X nodes would be written; here the missing file ends the
  // run before the axes are touched.
  EXPECT_EQ(DATA_2D.XAXIS[0], SENTINEL);
}

}  // namespace
