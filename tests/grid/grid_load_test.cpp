// The grid loader against one read per node: a whole load gives what a loop
// of single reads gives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "storage/storage.h"
#include "support/folder.h"

namespace {

using namespace zolvek;
using storage::DATA_2D;

constexpr double UNTOUCHED = -777.0;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A whole load against one read per node: every grid holds the loader's
// usual records, records of other shapes and ones the reader alone takes
// (null values, slashes, several values, D exponents, long numbers), and
// crosses the unit's block boundaries at every offset of a record.
TEST(GridLoad, LoadsWhatOneReadPerNodeLoads) {
  const test_support::WorkingFolder dir{"zolvek-grid-record"};
  const char* others[] = {
      "  3.25\n", "1,2\n", ",\n",       "/\n",   "4.5d1\n", "1.5e-3\r\n", "123456789.123456789\n",
      "-0\n",     "7 8\n", "\n\n2.5\n", "0.1/\n"};
  std::mt19937 random(4);
  for (int round = 0; round < 4; ++round) {
    std::string text;
    const int nodes = grid::TOOL.NX * grid::TOOL.NY;
    for (int k = 0; k < nodes; ++k) {
      if (random() % 50 == 0) {
        text += others[random() % std::size(others)];
      } else {
        text += std::to_string(random() % 100) + "." + std::to_string(1000 + random() % 9000) +
                (round % 2 == 0 ? "\r\n" : "\n");
      }
    }
    std::ofstream(grid::GRID_FILE) << text;

    DATA_2D.FGRID.fill(UNTOUCHED);
    records::open_input(grid::GRID_UNIT, grid::GRID_FILE);
    std::vector<double> expected(static_cast<std::size_t>(nodes));
    for (int k = 0; k < nodes; ++k) {
      expected[k] = UNTOUCHED;
      records::read(grid::GRID_UNIT, std::span<double>(&expected[k], 1), records::AtEnd::Fail);
    }
    records::close(grid::GRID_UNIT);

    grid::INICIO(grid::TOOL.NX, grid::TOOL.NY, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);
    for (int k = 0; k < nodes; ++k) {
      ASSERT_TRUE(same_bits(DATA_2D.FGRID[static_cast<std::size_t>(k)], expected[k]))
          << "round " << round << ", node " << k;
    }
  }
}

}  // namespace
