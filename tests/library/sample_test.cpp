// zolvek::Surface::sample: the lattice's lines by counts and by steps, its
// values against value() at every node, and the lattices it refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "support/child.h"
#include "support/folder.h"
#include "zolvek/zolvek.h"

namespace {

using namespace zolvek;
using test_support::Folder;
using test_support::run_child;

// Makes the example grid once for the suite by running a child program, loads it as one surface,
// and samples that surface on lattices given by line counts or by steps. Each test reads the
// shared surface and changes nothing in it. The lattice's coordinates are checked against the
// window's bounds, and its values against single value() calls at the same coordinates.
class LatticeSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new Folder("zolvek-sample");
    const auto made = run_child(
        {.argv = {ZOLVEK_EXAMPLE_DATA, folder_->path().string()}, .captures = folder_->path()});
    ASSERT_EQ(made.status, 0) << made.err;
    surface_ = new Surface(Surface::load(folder_->path() / "ZOLVEK.dat"));
  }
  // The surface is deleted before the folder that its file came from; deleting a null pointer does
  // nothing, should the setup have stopped early.
  static void TearDownTestSuite() {
    delete surface_;
    delete folder_;
  }
  // Valid only between the suite's setup and teardown, as the pointer is null before the setup.
  static const Surface& surface() { return *surface_; }

  static Folder* folder_;
  static Surface* surface_;
};

Folder* LatticeSample::folder_ = nullptr;
Surface* LatticeSample::surface_ = nullptr;

// 37 lines leave 36 equal gaps. The first and last lines must equal the bounds exactly, while
// those between may differ by rounding, hence the tolerance of 1e-12.
TEST_F(LatticeSample, CountsSpanTheWindowAndEveryNodeIsValueBitForBit) {
  const Window& w = surface().window();
  const Lattice lattice = surface().sample(Spacing::count(37), Spacing::count(101));
  ASSERT_EQ(lattice.lat.size(), 37u);
  ASSERT_EQ(lattice.lon.size(), 101u);
  ASSERT_EQ(lattice.values.size(), 37u * 101u);
  EXPECT_EQ(lattice.lat.front(), w.lat_min);
  EXPECT_EQ(lattice.lat.back(), w.lat_max);
  EXPECT_EQ(lattice.lon.front(), w.lon_min);
  EXPECT_EQ(lattice.lon.back(), w.lon_max);
  // The bounds are floats; widening one first makes the subtraction run in double instead of
  // rounding to single.
  const double lat_step = (double{w.lat_max} - w.lat_min) / 36;
  for (std::size_t r = 0; r < lattice.lat.size(); ++r) {
    EXPECT_NEAR(lattice.lat[r], w.lat_min + r * lat_step, 1e-12);
    for (std::size_t c = 0; c < lattice.lon.size(); ++c) {
      const auto value = surface().value(lattice.lat[r], lattice.lon[c]);
      ASSERT_TRUE(value) << lattice.lat[r] << ", " << lattice.lon[c];
      // Comparing bit patterns also tells 0.0 from -0.0, which == would treat as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lattice.value(r, c)),
                std::bit_cast<std::uint32_t>(*value))
          << r << ", " << c;
    }
  }
}

// A single line has no gap to divide the window by, so it must fall on the lower bound and not in
// the middle.
TEST_F(LatticeSample, OneLineIsTheFirstBound) {
  const Window& w = surface().window();
  const Lattice lattice = surface().sample(Spacing::count(1), Spacing::count(1));
  ASSERT_EQ(lattice.values.size(), 1u);
  EXPECT_EQ(lattice.lat[0], w.lat_min);
  EXPECT_EQ(lattice.lon[0], w.lon_min);
  EXPECT_EQ(lattice.value(0, 0), surface().value(w.lat_min, w.lon_min));
}

TEST_F(LatticeSample, StepsRunFromTheFirstBoundWhileInside) {
  const Window& w = surface().window();
  struct Case {
    double step;
    std::size_t lat_lines;  // over 3.975 degrees of latitude
  };
  // 0.025 leaves the last line just inside, as 43.975 lies past the float bound.
  for (const Case& c : {Case{0.5, 8}, Case{0.025, 159}, Case{0.0125, 318}, Case{10.0, 1}}) {
    const Lattice lattice = surface().sample(Spacing::step(c.step), Spacing::step(c.step));
    EXPECT_EQ(lattice.lat.size(), c.lat_lines) << c.step;
    EXPECT_EQ(lattice.lat.front(), w.lat_min);
    EXPECT_EQ(lattice.lon.front(), w.lon_min);
    for (std::size_t k = 0; k < lattice.lat.size(); ++k) {
      // Exact equality asks for index times step; adding the step again and again would gather
      // rounding errors.
      EXPECT_EQ(lattice.lat[k], w.lat_min + static_cast<double>(k) * c.step);
    }
    // Together the two checks fix the line count: the last line is inside and one more step would
    // leave the window.
    EXPECT_LE(lattice.lat.back(), w.lat_max);
    EXPECT_GT(lattice.lat.back() + c.step, w.lat_max);
    EXPECT_LE(lattice.lon.back(), w.lon_max);
    EXPECT_GT(lattice.lon.back() + c.step, w.lon_max);
    EXPECT_EQ(lattice.values.size(), lattice.lat.size() * lattice.lon.size());
  }
}

TEST_F(LatticeSample, RefusesEmptyLatticesAndStepsThatAreNotPositiveFinite) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  const Spacing fine = Spacing::count(2);
  // Each bad spacing is tried on both axes with a good one on the other, so neither check can hide
  // behind the other. The step 1e-300 is positive and finite but would need about 4e300 lines.
  // Further down, two counts of 2^40 multiply to 2^80 nodes, past what 64 bits can hold.
  for (const Spacing bad :
       {Spacing::count(0), Spacing::step(0.0), Spacing::step(-0.1), Spacing::step(NaN),
        Spacing::step(INF), Spacing::step(-INF), Spacing::step(1e-300)}) {
    EXPECT_THROW(surface().sample(bad, fine), std::invalid_argument);
    EXPECT_THROW(surface().sample(fine, bad), std::invalid_argument);
  }
  // Lines that each fit but together make more nodes than memory can address.
  EXPECT_THROW(
      surface().sample(Spacing::count(std::size_t{1} << 40), Spacing::count(std::size_t{1} << 40)),
      std::invalid_argument);
}

}  // namespace
