#include "spline/banded.h"

#include <algorithm>

namespace zolvek::spline::banded {
namespace {

// row_i -= factor * row_j over the m right-hand sides.
inline void subtract_multiple(double* __restrict row_i, const double* __restrict row_j,
                              double factor, int m) {
  for (int c = 0; c < m; ++c) row_i[c] -= factor * row_j[c];
}

}  // namespace

// Also compiled for AVX2, chosen at load time where the processor has it:
// four right-hand sides a step instead of two, each with the same separate
// products and differences (no fused multiply-add).
[[gnu::target_clones("avx2", "default")]] void solve(int n, int kl, const double* ab, int ldab,
                                                     const int* ipiv, int m, double* x) {
  const int diagonal = 2 * kl;  // row of the diagonal in the band storage (counted from 0)
  const std::ptrdiff_t stride = m;

  // L: the row interchanges and eliminations, in the order of the factorisation.
  for (int j = 0; j + 1 < n; ++j) {
    double* row_j = x + stride * j;
    const int pivot = ipiv[j] - 1;
    if (pivot != j) std::swap_ranges(row_j, row_j + m, x + stride * pivot);
    const double* multipliers = ab + diagonal + static_cast<std::ptrdiff_t>(ldab) * j;
    const int below = std::min(kl, n - 1 - j);
    for (int i = 1; i <= below; ++i)
      subtract_multiple(row_j + stride * i, row_j, multipliers[i], m);
  }

  // U: back substitution, column by column from the last.
  for (int j = n - 1; j >= 0; --j) {
    const double* column =
        ab + static_cast<std::ptrdiff_t>(ldab) * j;  // U(i, j) at diagonal + i - j
    double* row_j = x + stride * j;
    const double pivot = column[diagonal];
    for (int c = 0; c < m; ++c) row_j[c] /= pivot;
    for (int i = j - 1; i >= std::max(0, j - diagonal); --i) {
      subtract_multiple(x + stride * i, row_j, column[diagonal + i - j], m);
    }
  }
}

}  // namespace zolvek::spline::banded
