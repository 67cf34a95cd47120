#include <gtest/gtest.h>

#include <algorithm>

#include "storage/storage.h"

namespace zolvek::storage {
namespace {

// The sizes the blocks are laid out with; storage.cpp checks that the members
// follow each other in their order without gaps.
static_assert(GRID_CAPACITY == 560 && KNOT_CAPACITY == 571 && COEF_CAPACITY == 560 * 560 &&
              OBS_CAPACITY == 250'000);

template <typename Array>
bool all_zero(const Array& array) {
  return std::all_of(array.begin(), array.end(), [](auto v) { return v == 0; });
}

// Nothing in this program writes the blocks, so they are as the run starts.
TEST(Storage, BlocksAreZeroAtStart) {
  EXPECT_TRUE(all_zero(DATA_2D.FGRID) && all_zero(DATA_2D.XAXIS) && all_zero(DATA_2D.YAXIS));
  EXPECT_TRUE(all_zero(VALOR_2D.XKNOT) && all_zero(VALOR_2D.YKNOT) && all_zero(VALOR_2D.XYCOEF));
  EXPECT_TRUE(all_zero(DATAXYZ.OBSLON) && all_zero(DATAXYZ.OBSLAT) && all_zero(DATAXYZ.OBSVAL));
}

}  // namespace
}  // namespace zolvek::storage
