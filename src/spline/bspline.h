// Univariate B-spline kernels shared by the fit and the evaluation. Indices
// here count from 0: knot t[i] is t(i + 1) of the formulas.
#pragma once

#include <algorithm>
#include <limits>

#include "spline/search.h"

namespace zolvek::spline::bspline {

using spline::Search;

// From `start` in [lo, hi]: steps outward by doubling distances until z is
// bracketed, then bisects. Returns the largest i in [lo, hi] with t[i] <= z,
// or lo when there is none; a NaN z ends at lo.
inline int bracket_and_bisect(const double* t, double z, int lo, int hi, int start) {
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
  return low;
}

// The search from the saved interval, with the guess fitted to these knots.
[[gnu::noinline]] inline int full_search(const double* t, double z, int lo, int hi,
                                         Search& search) {
  const double interior = t[hi] - t[lo + 1];
  search.scale = hi - lo >= 2 && interior > 0.0 ? (hi - lo - 1) / interior : 0.0;
  return bracket_and_bisect(t, z, lo, hi, std::clamp(search.saved, lo, hi));
}

// Saves interval i as where the next search starts; `along` tells whether
// the point lay in the interval saved before.
inline void save_interval(int i, Search& search) {
  search.along = i == search.saved;
  search.saved = i;
}

// The guess less lo, before rounding down, for anchor t[lo + 1] and last
// offset hi - lo (see guess_interval); V is double, or a vector of doubles
// that guesses for several directions at once, one in each lane.
template <typename V>
[[gnu::always_inline]] inline V guess_offset(V z, V anchor, V scale, V last) {
  const V steps = (z - anchor) * scale + 1.0;
  const V above = steps > V{} ? steps : V{};
  return above < last ? above : last;
}

// The guess for evenly spaced interior knots: lo + 1 + floor((z - t[lo + 1])
// scale), clamped into [lo, hi]; a NaN z gives lo. On such knots an interior
// point gets its own interval, so the guess is the interval itself, not a
// starting point that must first be compared.
[[gnu::always_inline]] inline int guess_interval(const double* t, double z, int lo, int hi,
                                                 const Search& search) {
  return lo + static_cast<int>(guess_offset(z, t[lo + 1], search.scale, double(hi - lo)));
}

// The interval rule, the one place where it is written: interval i holds z
// when t[i] <= z < t[i + 1] (a NaN is in none). V is double, or a vector of
// doubles that tests several directions at once, one in each lane.
template <typename V>
[[gnu::always_inline]] inline auto holds(V t_i, V z, V t_next) {
  return (t_i <= z) & (z < t_next);
}

// Interval i of the search's range [lo, hi] holds z, its end intervals closed
// outward: lo also takes every z below t[lo], hi every finite z from t[hi + 1]
// on (the right end of the spline's domain among them). The searches run
// after the domain test, so that only the ends themselves matter there.
[[gnu::always_inline]] inline bool holds(const double* t, double z, int lo, int hi, int i) {
  constexpr double INFINITE = std::numeric_limits<double>::infinity();
  return holds(i == lo ? -INFINITE : t[i], z, i == hi ? INFINITE : t[i + 1]);
}

// The largest index i in [lo, hi] with t[i] <= z, or lo when there is none:
// for knots that do not decrease, the interval that holds z, the end
// intervals closed outward. t[0 .. hi + lo + 1] must be readable (the knots of
// a spline of order lo + 1 with hi + 1 coefficients).
//
// Along a path of points the saved interval is tried first. Otherwise the
// search guesses where evenly spaced interior knots put z and takes that
// interval when it holds z, else one beside it (chosen without branching);
// when none of them holds z it starts at the saved interval, steps outward by
// doubling distances until z is bracketed, then bisects, and the guess is
// fitted anew to the knots at hand (so a changed knot sequence costs one full
// search). Whatever the guess, the interval returned is checked against z. A
// NaN z ends at lo after a bounded number of steps.
[[gnu::always_inline]] inline int find_interval(const double* t, double z, int lo, int hi,
                                                Search& search) {
  if (search.along) {
    const int saved = std::clamp(search.saved, lo, hi);
    if (holds(t, z, lo, hi, saved)) return saved;
  }
  const int g = guess_interval(t, z, lo, hi, search);
  // Predicted to hold: the loads that depend on the interval need not wait
  // for the comparisons.
  if (holds(t, z, lo, hi, g)) [[likely]] {
    save_interval(g, search);
    return g;
  }
  // The guess missed: the interval beside it, when that holds z. The knots
  // around g are loaded at once (below lo and beyond hi + 1 only where the
  // sequence has them).
  const double before = t[lo > 0 ? g - 1 : std::max(g - 1, lo)];
  const double at = t[g];
  const double next = t[g + 1];
  const double after = t[lo > 0 ? g + 2 : std::min(g + 2, hi + 1)];
  const bool down = (g > lo) & !(at <= z);
  const bool up = (g < hi) & (next <= z);
  const bool below_down = down & (g - 1 > lo) & !(before <= z);
  const bool beyond_up = up & (g + 1 < hi) & (after <= z);
  const int i = below_down | beyond_up | (down & up)
                    ? full_search(t, z, lo, hi, search)
                    : g + static_cast<int>(up) - static_cast<int>(down);
  save_interval(i, search);
  return i;
}

// The k values B(left - k + 1 .. left, k, t)(z) of the B-splines that do not
// vanish on interval `left`, by the Cox-de Boor recursion: k (k - 1) / 2
// divisions. knot(j) is t[left + j] (j = 2 - k .. k - 1). V is double, or a
// vector of doubles that runs the recursion for several directions at once,
// one in each lane. dl and dr hold k - 1 values of scratch each; K is int or
// std::integral_constant. Step j of the recursion (raise_order) turns the j
// values of order j in b into the j + 1 of order j + 1, dl and dr filled up
// to j - 1 by the steps before it.
template <typename V, typename Knot>
[[gnu::always_inline]] inline void raise_order(int j, Knot knot, V z, V* b, V* dl, V* dr) {
  dr[j - 1] = knot(j) - z;
  dl[j - 1] = z - knot(1 - j);
  V carry{};
  for (int r = 1; r <= j; ++r) {
    const V q = b[r - 1] / (dr[r - 1] + dl[j - r]);
    b[r - 1] = carry + dr[r - 1] * q;
    carry = dl[j - r] * q;
  }
  b[j] = carry;
}

template <typename K, typename V, typename Knot>
[[gnu::always_inline]] inline void cox_de_boor(K k, Knot knot, V z, V* b, V* dl, V* dr) {
  b[0] = V{} + 1.0;
  for (int j = 1; j < k; ++j) raise_order(j, knot, z, b, dl, dr);
}

// The three B-splines of order 3 on interval `left`, as cox_de_boor gives
// them but in closed form: with dl_j = z - knot(1 - j), dr_j = knot(j) - z
// (j = 0, 1) and h = knot(1) - knot(0),
//   B0 = dr_0^2 / (h (knot(1) - knot(-1))),  B2 = dl_0^2 / (h (knot(2) - knot(0))),
//   B1 = dl_1 dr_0 / (h (knot(1) - knot(-1))) + dr_1 dl_0 / (h (knot(2) - knot(0))).
// The three divisions need the knots alone and run side by side, where the
// recursion chains two. On the interval every factor is nonnegative, so each
// value keeps a relative error of a few roundings; the factors are grouped so
// that no product leaves the range of the recursion's own.
template <typename V, typename Knot>
[[gnu::always_inline]] inline void quadratic_values(Knot knot, V z, V* b) {
  const V before = knot(-1), at = knot(0), next = knot(1), after = knot(2);
  const V to_left = 1.0 / (next - at);
  const V to_before = 1.0 / (next - before);
  const V to_after = 1.0 / (after - at);
  const V dl0 = z - at, dr0 = next - z, dl1 = z - before, dr1 = after - z;
  const V left = dr0 * to_left, right = dl0 * to_left;
  b[0] = (dr0 * to_before) * left;
  b[1] = (dl1 * to_before) * left + (dr1 * to_after) * right;
  b[2] = (dl0 * to_after) * right;
}

// The derivatives of the three B-splines of order 3 whose values
// quadratic_values gives (V double or a vector of doubles, as there): with
// the two B-splines of order 2,
// (knot(1) - z) / h and (z - knot(0)) / h, h = knot(1) - knot(0), and
// w0 = 2 (knot(1) - z) / (h (knot(1) - knot(-1))),
// w1 = 2 (z - knot(0)) / (h (knot(2) - knot(0))),
// the derivatives are -w0, w0 - w1 and w1.
template <typename V, typename Knot>
[[gnu::always_inline]] inline void quadratic_derivatives(Knot knot, V z, V* d) {
  const V before = knot(-1), at = knot(0), next = knot(1), after = knot(2);
  const V to_left = 1.0 / (next - at);
  const V w0 = 2.0 * (((next - z) * to_left) * (1.0 / (next - before)));
  const V w1 = 2.0 * (((z - at) * to_left) * (1.0 / (after - at)));
  d[0] = -w0;
  d[1] = w0 - w1;
  d[2] = w1;
}

// cox_de_boor on the knots t (counted from 0) for interval `left`.
template <typename K>
[[gnu::always_inline]] inline void bspline_values(const double* t, K k, int left, double z,
                                                  double* b, double* dl, double* dr) {
  cox_de_boor(
      k, [t, left](int j) { return t[left + j]; }, z, b, dl, dr);
}

}  // namespace zolvek::spline::bspline
