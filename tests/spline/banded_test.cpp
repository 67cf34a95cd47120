#include "spline/banded.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zolvek::spline {
namespace {

using Solve = void (*)(int, int, const double*, int, const int*, int, double*);

// Solves random banded systems with `solve` and with dgbtrs.
void expect_lapack_results(Solve solve) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int kl : {0, 1, 2, 4, 10}) {
    for (int n : {1, 2, 7, 60}) {
      const int ldab = 3 * kl + 1;
      const int m = 9;
      std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
      for (int j = 0; j < n; ++j) {
        for (int i = std::max(0, j - kl); i <= std::min(n - 1, j + kl); ++i) {
          ab[2 * kl + i - j + ldab * j] = value(random);  // no dominant diagonal: rows get swapped
        }
      }
      std::vector<int> pivots(n);
      int info = 0;
      dgbtrf_(&n, &n, &kl, &kl, ab.data(), &ldab, pivots.data(), &info);
      ASSERT_EQ(info, 0);

      std::vector<double> columns(static_cast<std::size_t>(n) * m), interleaved(columns.size());
      for (int c = 0; c < m; ++c) {
        for (int l = 0; l < n; ++l) columns[l + n * c] = interleaved[c + m * l] = value(random);
      }
      dgbtrs_("N", &n, &kl, &kl, &m, ab.data(), &ldab, pivots.data(), columns.data(), &n, &info, 1);
      solve(n, kl, ab.data(), ldab, pivots.data(), m, interleaved.data());
      for (int c = 0; c < m; ++c) {
        for (int l = 0; l < n; ++l) {
          ASSERT_EQ(interleaved[c + m * l], columns[l + n * c]) << "kl " << kl << ", n " << n;
        }
      }
    }
  }
}

// The interleaved solve gives dgbtrs's results bit for bit, pivoting
// included: the one chosen for this processor and each compilation it runs.
TEST(BandedSolve, EqualsLapackSolveBitForBit) {
  std::vector<std::pair<const char*, Solve>> solves = {{"chosen", banded::solve},
                                                       {"baseline", banded::solve_baseline}};
  if (banded::avx2_available()) solves.emplace_back("avx2", banded::solve_avx2);
  for (const auto& [name, solve] : solves) {
    SCOPED_TRACE(name);
    expect_lapack_results(solve);
  }
}

}  // namespace
}  // namespace zolvek::spline
