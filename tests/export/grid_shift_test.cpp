// The exported example grid at the default density through the
// transformation library's vertical grid shift (cct +proj=vgridshift):
// between the nodes within 0.0005 of zolvek's value, at the nodes zolvek's
// value to the grid's Float32 precision. Skipped without cct (proj-bin).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export/density.h"
#include "export/options.h"
#include "exported.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using namespace zolvek::test_support;

struct Point {
  double lat;
  double lon;
};

// cct's third column, the grid's value at each point (the height starts at
// 0 and the multiplier is 1), printed with 9 decimals; one line per point.
std::vector<double> grid_shift(const fs::path& grid, const std::vector<Point>& points,
                               const fs::path& dir, const fs::path& captures) {
  {
    std::ofstream in(dir / "points.txt");
    in << std::setprecision(17);
    for (const Point& p : points) in << p.lat << ' ' << p.lon << '\n';
  }
  const auto run =
      run_child({.argv = {ZOLVEK_CCT, "-c", "2,1", "-z", "0", "-t", "0", "-d", "9",
                          "+proj=vgridshift", std::string("+grids=").append(grid.string()),
                          "+multiplier=1", (dir / "points.txt").string()},
                 .folder = dir,
                 .captures = captures});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<double> values;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    double x = 0, y = 0, z = std::numeric_limits<double>::quiet_NaN();
    if (!(fields >> x >> y >> z)) ADD_FAILURE() << "cct: " << line;
    values.push_back(z);
  }
  EXPECT_EQ(values.size(), points.size()) << run.out.substr(0, 2000);
  return values;
}

class GridShift : public ExampleExport {
 protected:
  void SetUp() override {
    if (!fs::exists(ZOLVEK_CCT)) GTEST_SKIP() << "cct (proj-bin) is not installed";
  }
};

// Uniform random points inside the window, with its four corners.
TEST_F(GridShift, BetweenTheNodesWithinHalfAThousandthOfZolvek) {
  constexpr double BOUND = 0.0005;
  const Window& w = surface().window();
  std::vector<Point> points = {{w.lat_min, w.lon_min},
                               {w.lat_min, w.lon_max},
                               {w.lat_max, w.lon_min},
                               {w.lat_max, w.lon_max}};
  std::mt19937_64 random(22);
  std::uniform_real_distribution<double> lat(w.lat_min, w.lat_max), lon(w.lon_min, w.lon_max);
  while (points.size() < 20'000) points.push_back({lat(random), lon(random)});

  const std::vector<double> shifted = grid_shift(example(), points, dir(), captures());
  ASSERT_EQ(shifted.size(), points.size());
  double largest = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto zolvek = surface().value(points[k].lat, points[k].lon);
    ASSERT_TRUE(zolvek);
    const double difference = std::fabs(shifted[k] - *zolvek);
    EXPECT_LE(difference, BOUND) << points[k].lat << ", " << points[k].lon;
    largest = std::max(largest, difference);
  }
  RecordProperty("largest_difference", std::to_string(largest));
}

TEST_F(GridShift, AtTheNodesZolveksValueToFloat32Precision) {
  const Lattice lattice = export_grid::sample_subdivided(surface(), export_grid::DEFAULT_SUBDIVIDE);
  const std::size_t rows = lattice.lat.size(), columns = lattice.lon.size();
  struct Node {
    std::size_t row, column;
  };
  std::vector<Node> nodes = {{0, 0}, {0, columns - 1}, {rows - 1, 0}, {rows - 1, columns - 1}};
  std::mt19937_64 random(2022);
  std::uniform_int_distribution<std::size_t> row(0, rows - 1), column(0, columns - 1);
  while (nodes.size() < 2'000) nodes.push_back({row(random), column(random)});

  std::vector<Point> points;
  for (const Node& n : nodes) points.push_back({lattice.lat[n.row], lattice.lon[n.column]});
  const std::vector<double> shifted = grid_shift(example(), points, dir(), captures());
  ASSERT_EQ(shifted.size(), points.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const float value = lattice.value(nodes[k].row, nodes[k].column);
    // One unit in the last place of the sample, and cct's ninth decimal.
    const double precision =
        std::nextafter(std::fabs(value), std::numeric_limits<float>::infinity()) -
        std::fabs(value) + 5e-10;
    EXPECT_NEAR(shifted[k], value, precision) << points[k].lat << ", " << points[k].lon;
  }
}

}  // namespace
