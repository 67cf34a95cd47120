// Univariate B-spline kernels shared by the fit and the evaluation. Indices
// here count from 0: knot t[i] is t(i + 1) of the formulas.
#pragma once

#include <algorithm>

namespace zolvek::spline::bspline {

// Where the next interval search along one direction starts.
struct Search {
  int saved = 0;       // the interval found last
  bool along = false;  // the last point lay in the interval found before it
};

// The largest index i in [lo, hi] with t[i] <= z, or lo when there is none:
// for knots that do not decrease, the interval t[i] <= z < t[i + 1], with the
// last interval closed on the right. Along a path of points the saved
// interval is tried first; otherwise the search tries where evenly spaced
// knots put z, and the intervals beside it; failing that it starts at the
// saved interval, steps outward by doubling distances until z is bracketed,
// then bisects. A NaN z ends at lo after a bounded number of steps.
inline int find_interval(const double* t, double z, int lo, int hi, Search& search) {
  auto contains = [&](int i) { return (i == lo || t[i] <= z) && (i == hi || !(t[i + 1] <= z)); };
  const int saved = std::clamp(search.saved, lo, hi);
  if (search.along && contains(saved)) return saved;
  auto found = [&](int i) {
    search.along = i == saved;
    search.saved = i;
    return i;
  };
  const double intervals = hi + 1 - lo;
  double guess = (z - t[lo]) * (intervals / (t[hi + 1] - t[lo]));
  guess = guess >= 0.0 ? (guess < intervals ? guess : intervals - 1) : 0.0;
  int start = lo + static_cast<int>(guess);
  // One step each way, without branching.
  start += static_cast<int>(start < hi) & static_cast<int>(t[start + 1] <= z);
  start -= static_cast<int>(start > lo) & static_cast<int>(!(t[start] <= z));
  if (contains(start)) return found(start);
  start = saved;

  int low;
  int high;  // invariant: (low == lo or t[low] <= z) and (high == hi + 1 or not t[high] <= z)
  if (start == lo || t[start] <= z) {
    low = start;
    for (int step = 1;; step *= 2) {
      high = low + step;
      if (high > hi) {
        high = hi + 1;
        break;
      }
      if (!(t[high] <= z)) break;
      low = high;
    }
  } else {
    high = start;
    for (int step = 1;; step *= 2) {
      low = high - step;
      if (low <= lo) {
        low = lo;
        break;
      }
      if (t[low] <= z) break;
      high = low;
    }
  }
  while (high - low > 1) {
    const int mid = low + (high - low) / 2;
    if (t[mid] <= z) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return found(low);
}

// The k values B(left - k + 1 .. left, k, t)(z) of the B-splines that do not
// vanish on interval `left` (counted from 0), by the Cox-de Boor recursion.
// dl and dr hold k - 1 doubles of scratch each.
inline void bspline_values(const double* t, int k, int left, double z, double* b, double* dl,
                           double* dr) {
  b[0] = 1.0;
  for (int j = 1; j < k; ++j) {
    dr[j - 1] = t[left + j] - z;
    dl[j - 1] = z - t[left + 1 - j];
    double carry = 0.0;
    for (int r = 1; r <= j; ++r) {
      const double q = b[r - 1] / (dr[r - 1] + dl[j - r]);
      b[r - 1] = carry + dr[r - 1] * q;
      carry = dl[j - r] * q;
    }
    b[j] = carry;
  }
}

// The distances of z to the knots around interval i (counted from 0):
// dl[j - 1] = z - t[i + 1 - j] and dr[j - 1] = t[i + j] - z for j = 1 .. k - 1.
inline void knot_distances(const double* t, int k, int i, double z, double* dl, double* dr) {
  for (int j = 1; j < k; ++j) {
    dl[j - 1] = z - t[i + 1 - j];
    dr[j - 1] = t[i + j] - z;
  }
}

// de Boor's algorithm for `width` splines of order k that share their knots
// and their interval: a[r * width + m] holds coefficient r (r = 0 .. k - 1,
// the k coefficients of the interval) of spline m; on return a[m] holds the
// value of spline m. Every spline sees exactly the arithmetic of its own
// evaluation: a(r) = (a(r + 1) dl(k - j + 1 - r) + a(r) dr(r)) / (dl(..) + dr(r)).
template <typename K, typename Width>
inline void de_boor(K k, Width width, const double* dl, const double* dr, double* a) {
  for (int j = 1; j < k; ++j) {
    for (int r = 1; r <= k - j; ++r) {
      const double left = dl[k - j - r];  // dl(k - j + 1 - r)
      const double right = dr[r - 1];     // dr(r)
      const double sum = left + right;
      double* low = a + (r - 1) * width;
      const double* up = low + width;
      for (int m = 0; m < width; ++m) low[m] = (up[m] * left + low[m] * right) / sum;
    }
  }
}

}  // namespace zolvek::spline::bspline
