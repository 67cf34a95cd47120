// Evaluation allocates nothing for the orders it keeps on the stack.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "spline/grids.h"
#include "spline/spline.h"

namespace {
// Counts requests from the whole program, the test framework and containers included, so a reading
// means something only as a difference between two moments.
std::atomic<long> allocations{0};
}

[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would pass for a failure here, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace zolvek::spline {
namespace {

TEST(EvaluationStorage, NoAllocationForOrdersUpToSixteen) {
  std::mt19937_64 random(37);
  for (auto [kx, ky] : {std::pair{3, 3}, {2, 2}, {4, 5}, {16, 16}}) {
    const auto x = test_support::irregular_axis(0.0, 40, random);
    const auto y = test_support::irregular_axis(0.0, 30, random);
    const test_support::Model s(x, y, test_support::random_grid(40, 30, 40, random), 40, kx, ky);
    std::uniform_real_distribution<double> px(x.front(), x.back()), py(y.front(), y.back());
    std::vector<std::pair<double, double>> points(1000);
    for (auto& p : points) p = {px(random), py(random)};
    double sum = 0.0;
    // Read after the model and the points have taken their storage. From here to the check,
    // anything but the evaluation that allocated would spoil the count.
    const long before = allocations;
    for (auto [X, Y] : points) sum += s(X, Y);
    EXPECT_EQ(allocations - before, 0) << "orders " << kx << " x " << ky;
    EXPECT_TRUE(std::isfinite(sum));
  }
}

}  // namespace
}  // namespace zolvek::spline
