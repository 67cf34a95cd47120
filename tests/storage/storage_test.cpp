#include <gtest/gtest.h>

#include <algorithm>

#include "storage/storage.h"

namespace zolvek::storage {
namespace {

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

TEST(Storage, MembersFollowEachOtherInTheirOrder) {
  EXPECT_EQ(DATA_2D.XAXIS.data(), DATA_2D.FGRID.data() + 560 * 560);
  EXPECT_EQ(DATA_2D.YAXIS.data(), DATA_2D.XAXIS.data() + 560);
  EXPECT_EQ(VALOR_2D.YKNOT.data(), VALOR_2D.XKNOT.data() + 571);
  EXPECT_EQ(VALOR_2D.XYCOEF.data(), VALOR_2D.YKNOT.data() + 571);
  EXPECT_EQ(VALOR_2D.XYCOEF.size(), 313'600u);
  EXPECT_EQ(DATAXYZ.OBSLAT.data(), DATAXYZ.OBSLON.data() + 250'000);
  EXPECT_EQ(DATAXYZ.OBSVAL.data(), DATAXYZ.OBSLAT.data() + 250'000);
}

}  // namespace
}  // namespace zolvek::storage
