// The pieces of the surface's evaluation that its general way
// (evaluate.cpp) and the tuned way for orders 3 x 3 (evaluate_3x3.cpp) share.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

#include "spline/bspline.h"
#include "spline/search.h"

namespace zolvek::spline::evaluation {

// The spline at hand, as the evaluation reads it.
struct Tensor {
  const double* xknot;
  const double* yknot;
  const double* coef;  // nx x ny, leading dimension nx
  int nx;
  int ny;
};

// Working storage of one evaluation: the B-spline values of each direction,
// and the knot distances of the recursion.
struct Scratch {
  double* bx;  // kx values at X
  double* by;  // ky values at Y
  double* dl;  // max(kx, ky) - 1 each
  double* dr;
};

// Two doubles in the lanes of one vector: x in lane 0, y in lane 1.
using Pair = double __attribute__((vector_size(16)));

// Whether every lane of a comparison's result holds: on x86-64 by the sign
// bits of the lanes at once.
inline bool all_lanes(decltype(Pair{} < Pair{}) mask) {
#if defined(__SSE2__)
  return __builtin_ia32_movmskpd(reinterpret_cast<Pair>(mask)) == 3;
#else
  return (mask[0] & mask[1]) != 0;
#endif
}

template <typename KX, typename KY>
constexpr bool SAME_FIXED_ORDER = false;
template <int K>
constexpr bool SAME_FIXED_ORDER<std::integral_constant<int, K>, std::integral_constant<int, K>> =
    true;

// The sum over a kx x ky block of coefficients, c(r, m) the one at row r and
// column m, each times bx(r) and by(m): per column the sum along x, then the
// sum of the columns along y. The terms are double, or vectors of doubles
// that sum for several points at once, one in each lane.
template <typename KX, typename KY, typename C, typename BX, typename BY>
[[gnu::always_inline]] inline auto block_sum(C c, KX kx, KY ky, BX bx, BY by) {
  auto along_x = [&](int m) __attribute__((always_inline)) {
    auto sum = c(0, m) * bx(0);
    for (int r = 1; r < kx; ++r) sum += c(r, m) * bx(r);
    return sum;
  };
  auto value = along_x(0) * by(0);
  for (int m = 1; m < ky; ++m) value += along_x(m) * by(m);
  return value;
}

// block_sum on a block in memory at `column`, leading dimension nx.
template <typename KX, typename KY, typename BX, typename BY>
[[gnu::always_inline]] inline double block_sum(const double* column, int nx, KX kx, KY ky, BX bx,
                                               BY by) {
  return block_sum([&](int r, int m) { return column[r + static_cast<std::ptrdiff_t>(nx) * m]; },
                   kx, ky, bx, by);
}

// The surface at a point of intervals lx and ly: the B-splines at X and at Y,
// and the sum over the point's kx x ky block of coefficients. Equal fixed
// orders run both recursions at once, one in each lane of a vector. KX and KY
// are int or std::integral_constant; `work` is unused for equal fixed orders.
template <typename KX, typename KY>
[[gnu::always_inline]] inline double value_at(const Tensor& s, double X, double Y, int lx, int ly,
                                              KX kx, KY ky, const Scratch& work) {
  const double* column = s.coef + (lx - kx + 1) + static_cast<std::ptrdiff_t>(s.nx) * (ly - ky + 1);
  if constexpr (SAME_FIXED_ORDER<KX, KY>) {
    // The values stay in registers: stored to the working storage and loaded
    // back as vectors they would cost a stalled store-to-load forwarding.
    constexpr int K = KX::value;
    std::array<Pair, K> b;
    std::array<Pair, K> dl;
    std::array<Pair, K> dr;
    const auto knot = [&](int j) { return Pair{s.xknot[lx + j], s.yknot[ly + j]}; };
    if constexpr (K == 3) {
      bspline::quadratic_values(knot, Pair{X, Y}, b.data());
    } else {
      bspline::cox_de_boor(kx, knot, Pair{X, Y}, b.data(), dl.data(), dr.data());
    }
    return block_sum(
        column, s.nx, kx, ky, [&](int r) { return b[r][0]; }, [&](int m) { return b[m][1]; });
  } else {
    bspline::bspline_values(s.xknot, kx, lx, X, work.bx, work.dl, work.dr);
    bspline::bspline_values(s.yknot, ky, ly, Y, work.by, work.dl, work.dr);
    return block_sum(
        column, s.nx, kx, ky, [&](int r) { return work.bx[r]; }, [&](int m) { return work.by[m]; });
  }
}

// Any orders and arguments: the argument and domain tests with their
// reports, then the evaluation (evaluate.cpp).
double general_value(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
                     std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                     std::span<const double> BSCOEF, SearchHint& hint);

}  // namespace zolvek::spline::evaluation
