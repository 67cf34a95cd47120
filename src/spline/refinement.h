// Iterative refinement of many solutions of one linear system at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

namespace zolvek::spline::refinement {

// A solution is done when its backward error is at most the relative spacing of doubles.
inline constexpr double EPSILON = std::numeric_limits<double>::epsilon();

// Corrections a solution may receive.
inline constexpr int MAX_CORRECTIONS = 5;

// Working storage for m solutions of n unknowns.
struct Storage {
  int* active;         // m: the solutions being corrected
  double* error;       // m: their backward errors
  double* last_error;  // m: each solution's backward error before its last correction
  double* r;           // n x m: residuals, then corrections
};

// Refines the m solutions x (element l of solution c at x[c + m l]).
//   residuals(all, list, count, r, error): for the `count` solutions in
//     `list` (all m, in order, when `all`), the residuals b - A x into r,
//     interleaved by their place in the list (not stored when r is null),
//     and their backward errors into error[0 .. count).
//   correct(count, r): replaces the `count` interleaved residuals in r by
//     the corrections A^-1 r.
// A solution is done when its backward error is at most EPSILON; its
// refinement fails when a correction does not halve that error, or when the
// corrections run out. Returns false when some refinement failed.
template <typename Residuals, typename Correct>
bool refine(int n, int m, double* x, Residuals&& residuals, Correct&& correct, const Storage& s) {
  for (int c = 0; c < m; ++c) {
    s.active[c] = c;
    s.last_error[c] = std::numeric_limits<double>::infinity();
  }
  // First only the backward errors of every solution; residuals are kept
  // for the solutions that are corrected.
  residuals(true, s.active, m, nullptr, s.error);
  bool have_residuals = false;
  int count = m;
  bool succeeded = true;
  for (int round = 0;; ++round) {
    // Keeps the solutions that are to be corrected.
    int kept = 0;
    for (int p = 0; p < count; ++p) {
      const int c = s.active[p];
      if (s.error[p] <= EPSILON) continue;
      if (round == MAX_CORRECTIONS || !(s.error[p] <= 0.5 * s.last_error[c])) {
        succeeded = false;
        continue;
      }
      s.last_error[c] = s.error[p];
      if (have_residuals && kept != p) {
        for (int l = 0; l < n; ++l)
          s.r[kept + std::ptrdiff_t{count} * l] = s.r[p + std::ptrdiff_t{count} * l];
      }
      s.active[kept++] = c;
    }
    if (kept == 0) break;
    if (!have_residuals) {
      residuals(false, s.active, kept, s.r, s.error);
    } else if (kept != count) {  // closes up the rows of the residuals kept
      for (int l = 1; l < n; ++l) {
        std::copy_n(s.r + std::ptrdiff_t{count} * l, kept, s.r + std::ptrdiff_t{kept} * l);
      }
    }
    count = kept;
    correct(count, s.r);
    for (int l = 0; l < n; ++l) {
      double* x_l = x + std::ptrdiff_t{m} * l;
      const double* dx = s.r + std::ptrdiff_t{count} * l;
      for (int p = 0; p < count; ++p) x_l[s.active[p]] += dx[p];
    }
    residuals(false, s.active, count, s.r, s.error);
    have_residuals = true;
  }
  return succeeded;
}

}  // namespace zolvek::spline::refinement
