// Grids made of values: taken over without a copy, refused when they cannot
// be a grid, and the node index in 64 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "grid/grid.h"
#include "spline/evaluate_batch.h"

namespace {

using namespace zolvek;

const grid::Geometry SMALL{4, 3, 40.0, -10.0, 0.5, 0.25};

TEST(GridValues, AreTakenOverWithoutACopy) {
  std::vector<double> values(12, 1.5);
  values[5] = std::nan("");  // a hole is a value like any other here
  const double* data = values.data();
  const grid::Grid g = grid::grid_of(SMALL, std::move(values), 0);
  EXPECT_EQ(g.FGRID.data(), data);
  EXPECT_EQ(g.FGRID.size(), 12u);
  EXPECT_EQ(g.XAXIS[3], -10.0 + 3 * 0.5);
  EXPECT_EQ(g.YAXIS[2], 40.0 + 2 * 0.25);
  EXPECT_EQ(g.CIRCLE, 0);
  // A moved grid keeps its values where they were.
  const grid::Grid moved = std::move(const_cast<grid::Grid&>(g));
  EXPECT_EQ(moved.FGRID.data(), data);
}

TEST(GridValues, WhatCannotBeAGridIsRefused) {
  struct Case {
    std::vector<double> values;
    int circle;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Case> cases = {
      {std::vector<double>(11, 0.0), 0},  // one value short
      {std::vector<double>(12, 0.0), 2},  // a circle of neither NX nor NX - 1 columns
      {std::vector<double>(12, 0.0), 5},
  };
  cases.push_back({std::vector<double>(12, 0.0), 0});
  cases.back().values[7] = inf;
  cases.push_back({std::vector<double>(12, 0.0), 4});
  cases.back().values[0] = -inf;
  for (Case& c : cases) {
    EXPECT_THROW(grid::grid_of(SMALL, std::move(c.values), c.circle), std::invalid_argument);
  }
  EXPECT_EQ(grid::grid_of(SMALL, std::vector<double>(12, 0.0), 4).CIRCLE, 4);
  EXPECT_EQ(grid::grid_of(SMALL, std::vector<double>(12, 0.0), 3).CIRCLE, 3);
}

// A 30" global grid has 933 million nodes, beyond int's range in bytes; a
// larger one beyond it in nodes: the index stays exact.
TEST(GridIndex, NodesBeyondTheRangeOfInt) {
  EXPECT_EQ(grid::node_index(43'200, 21'600, 43'201), 933'184'800);
  EXPECT_EQ(grid::node_index(99'999, 99'999, 100'000), 9'999'999'999);
  EXPECT_GT(grid::node_index(0, 50'000, 50'000), std::numeric_limits<std::int32_t>::max());
  // The lanes of the batch gather by 32-bit offsets: larger surfaces go the
  // one-point way.
  EXPECT_TRUE(spline::evaluation::batch_lanes(3, 3, 43'201 + 48, 21'601));
  EXPECT_FALSE(spline::evaluation::batch_lanes(3, 3, 65'536, 32'768));
  EXPECT_TRUE(spline::evaluation::batch_lanes(3, 3, 65'535, 32'768));
  EXPECT_FALSE(spline::evaluation::batch_lanes(3, 4, 100, 100));
}

}  // namespace
