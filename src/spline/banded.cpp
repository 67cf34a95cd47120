#include "spline/banded.h"

#include <algorithm>

namespace zolvek::spline::banded {
namespace {

// row_i -= factor * row_j over the m right-hand sides.
[[gnu::always_inline]] inline void subtract_multiple(double* __restrict row_i,
                                                     const double* __restrict row_j, double factor,
                                                     int m) {
  for (int c = 0; c < m; ++c) row_i[c] -= factor * row_j[c];
}

// The solve's one body, compiled twice below: for the baseline processor and
// for AVX2.
[[gnu::always_inline]] inline void solve_body(int n, int kl, const double* ab, int ldab,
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

}  // namespace

void solve_baseline(int n, int kl, const double* ab, int ldab, const int* ipiv, int m, double* x) {
  solve_body(n, kl, ab, ldab, ipiv, m, x);
}

// Four right-hand sides a step instead of two, each with the same separate
// products and differences (AVX2 brings no fused multiply-add).
[[gnu::target("avx2")]] void solve_avx2(int n, int kl, const double* ab, int ldab, const int* ipiv,
                                        int m, double* x) {
  solve_body(n, kl, ab, ldab, ipiv, m, x);
}

bool avx2_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void solve(int n, int kl, const double* ab, int ldab, const int* ipiv, int m, double* x) {
  // Chosen once, on the first call: a plain test and a pointer, where a
  // load-time resolver (ifunc) would run before ThreadSanitizer is ready.
  static const auto chosen = avx2_available() ? solve_avx2 : solve_baseline;
  chosen(n, kl, ab, ldab, ipiv, m, x);
}

}  // namespace zolvek::spline::banded
