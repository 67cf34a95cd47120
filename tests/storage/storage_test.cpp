#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "storage/buffer.h"
#include "storage/storage.h"

namespace zolvek::storage {
namespace {

// The size the block is laid out with; storage.cpp checks that the members
// follow each other in their order without gaps.
static_assert(OBS_CAPACITY == 250'000);

template <typename Array>
bool all_zero(const Array& array) {
  return std::all_of(array.begin(), array.end(), [](auto v) { return v == 0; });
}

// Nothing in this program writes the block, so it is as the run starts.
TEST(Storage, BlockIsZeroAtStart) {
  EXPECT_TRUE(all_zero(DATAXYZ.OBSLON) && all_zero(DATAXYZ.OBSLAT) && all_zero(DATAXYZ.OBSVAL));
}

// A buffer is zero and of its size, small (from the heap's free lists, which
// may hold former contents) or large (fresh pages), and empty for a count of 0.
TEST(Storage, BuffersAreZeroAndOfTheirSize) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{300'000}}) {
    {
      Buffer<double> dirty(count);
      std::fill(dirty.span().begin(), dirty.span().end(), -1.0);
    }
    const Buffer<double> buffer(count);
    EXPECT_EQ(buffer.size(), count);
    EXPECT_EQ(buffer.span().size(), count);
    EXPECT_TRUE(all_zero(buffer.span())) << count;
  }
}

}  // namespace
}  // namespace zolvek::storage
