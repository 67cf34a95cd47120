// Value of the tensor-product spline surface at a point.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "spline/bspline.h"
#include "spline/messages.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

// Orders up to this one are evaluated in fixed working storage on the stack;
// larger ones obtain theirs for the call.
constexpr int STACK_ORDER = 16;

// Where the next interval search along each direction starts: successive
// points close together find their interval in one or two comparisons. The
// results do not depend on it.
bspline::Search x_search;
bspline::Search y_search;

struct Surface {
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

// The B-splines at X on interval lx into work.bx, and at Y on interval ly into
// work.by.
template <typename KX, typename KY>
[[gnu::always_inline]] inline void basis_values(const Surface& s, double X, double Y, int lx,
                                                int ly, KX kx, KY ky, const Scratch& work) {
  bspline::bspline_values(s.xknot, kx, lx, X, work.bx, work.dl, work.dr);
  bspline::bspline_values(s.yknot, ky, ly, Y, work.by, work.dl, work.dr);
}

// The sum over a kx x ky block of coefficients (leading dimension nx), each
// times bx(r) and by(m): per column the sum along x, then the sum of the
// columns along y.
template <typename KX, typename KY, typename BX, typename BY>
[[gnu::always_inline]] inline double block_sum(const double* column, int nx, KX kx, KY ky, BX bx,
                                               BY by) {
  auto along_x = [&](const double* c) {
    double sum = c[0] * bx(0);
    for (int r = 1; r < kx; ++r) sum += c[r] * bx(r);
    return sum;
  };
  double value = along_x(column) * by(0);
  for (int m = 1; m < ky; ++m)
    value += along_x(column + static_cast<std::ptrdiff_t>(nx) * m) * by(m);
  return value;
}

// The surface at a point of intervals lx and ly: the B-splines at X and at Y,
// and the sum over the point's kx x ky block of coefficients. Equal fixed
// orders run both recursions at once, one in each lane of a vector. KX and KY
// are int or std::integral_constant.
template <typename KX, typename KY>
[[gnu::always_inline]] inline double value_at(const Surface& s, double X, double Y, int lx, int ly,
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
    basis_values(s, X, Y, lx, ly, kx, ky, work);
    return block_sum(
        column, s.nx, kx, ky, [&](int r) { return work.bx[r]; }, [&](int m) { return work.by[m]; });
  }
}

// The surface at a point: its intervals, then value_at.
template <typename KX, typename KY>
[[gnu::always_inline]] inline double surface_value(const Surface& s, double X, double Y, KX kx,
                                                   KY ky, const Scratch& work) {
  const int ly = bspline::find_interval(s.yknot, Y, ky - 1, s.ny - 1, y_search);
  const int lx = bspline::find_interval(s.xknot, X, kx - 1, s.nx - 1, x_search);
  return value_at(s, X, Y, lx, ly, kx, ky, work);
}

[[gnu::cold]] double outside(const Message& message, double coordinate) {
  Reports reports("DBS2VL");
  reports.raise(message, {{"D1", double_field(coordinate)}});
  reports.finish();
  return 0.0;
}

// Domain tests: a point outside (or a NaN coordinate) gets its direction's
// WARNING and the value 0.0; x is tested first.
bool in_domain(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
               std::span<const double> YKNOT, int NXCOEF, int NYCOEF, double& value) {
  if (!(X >= XKNOT[KXORD - 1] && X <= XKNOT[NXCOEF])) {
    value = outside(messages::VL_X_RANGE, X);
    return false;
  }
  if (!(Y >= YKNOT[KYORD - 1] && Y <= YKNOT[NYCOEF])) {
    value = outside(messages::VL_Y_RANGE, Y);
    return false;
  }
  return true;
}

// The call with bad arguments or large orders: the argument tests in order,
// working storage for the call, then the evaluation.
double checked_value(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
                     std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                     std::span<const double> BSCOEF) {
  Reports reports("DBS2VL");
  if (KXORD < 1) reports.raise(messages::VL_X_ORDER, {{"I1", integer_field(KXORD)}});
  if (KYORD < 1) reports.raise(messages::VL_Y_ORDER, {{"I1", integer_field(KYORD)}});
  reports.end_if_terminal();
  std::unique_ptr<double[]> storage;
  try {
    const int k = std::max(KXORD, KYORD);
    storage = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(KXORD) + KYORD +
                                                       2 * static_cast<std::size_t>(k));
  } catch (const std::bad_alloc&) {
    reports.raise(messages::VL_STORAGE,
                  {{"I1", integer_field(KXORD)}, {"I2", integer_field(KYORD)}});
  }
  reports.end_if_terminal();
  if (NXCOEF < KXORD) {
    reports.raise(messages::VL_X_COUNT,
                  {{"I1", integer_field(NXCOEF)}, {"I2", integer_field(KXORD)}});
  }
  if (NYCOEF < KYORD) {
    reports.raise(messages::VL_Y_COUNT,
                  {{"I1", integer_field(NYCOEF)}, {"I2", integer_field(KYORD)}});
  }
  reports.end_if_terminal();

  double value;
  if (!in_domain(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, value)) return value;
  const Surface surface{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  double* bx = storage.get();
  double* by = bx + KXORD;
  double* dl = by + KYORD;
  const Scratch work{bx, by, dl, dl + std::max(KXORD, KYORD)};
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

// Orders up to FIXED_ORDER (all that the calibration tries) are compiled one
// by one, their loops unrolled.
constexpr int FIXED_ORDER = 11;

template <int KX, int KY>
[[gnu::always_inline]] inline double fixed_value(const Surface& s, double X, double Y) {
  std::array<double, KX> bx;
  std::array<double, KY> by;
  std::array<double, std::max(KX, KY)> dl;
  std::array<double, std::max(KX, KY)> dr;
  return surface_value(s, X, Y, std::integral_constant<int, KX>{},
                       std::integral_constant<int, KY>{},
                       {bx.data(), by.data(), dl.data(), dr.data()});
}

using Evaluation = double (*)(const Surface&, double, double);

template <int... N>
constexpr std::array<Evaluation, sizeof...(N)> fixed_orders(std::integer_sequence<int, N...>) {
  return {&fixed_value<N / FIXED_ORDER + 1, N % FIXED_ORDER + 1>...};
}

// FIXED_ORDERS[(kx - 1) FIXED_ORDER + ky - 1] evaluates orders kx x ky.
constexpr auto FIXED_ORDERS =
    fixed_orders(std::make_integer_sequence<int, FIXED_ORDER * FIXED_ORDER>{});

// Any orders: the argument tests, then the evaluation in working storage on
// the stack, or for large orders in storage obtained for the call.
[[gnu::noinline]] double general_value(double X, double Y, int KXORD, int KYORD,
                                       std::span<const double> XKNOT, std::span<const double> YKNOT,
                                       int NXCOEF, int NYCOEF, std::span<const double> BSCOEF) {
  if (KXORD < 1 || KYORD < 1 || KXORD > STACK_ORDER || KYORD > STACK_ORDER || NXCOEF < KXORD ||
      NYCOEF < KYORD) {
    return checked_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
  }
  double value;
  if (!in_domain(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, value)) return value;
  const Surface surface{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  if (KXORD <= FIXED_ORDER && KYORD <= FIXED_ORDER) {
    return FIXED_ORDERS[(KXORD - 1) * FIXED_ORDER + KYORD - 1](surface, X, Y);
  }
  std::array<double, STACK_ORDER> bx;
  std::array<double, STACK_ORDER> by;
  std::array<double, STACK_ORDER> dl;
  std::array<double, STACK_ORDER> dr;
  const Scratch work{bx.data(), by.data(), dl.data(), dr.data()};
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

constexpr std::integral_constant<int, 3> THREE;
// The first interval of order 3 (counted from 0); the last is NXCOEF - 1.
constexpr int FIRST = 2;

// Orders 3 x 3 at a point whose intervals the guesses give take a short way
// that calls nothing; anything else (reports and full interval searches
// included) the general one.
[[gnu::noinline]] double guessed_value(double X, double Y, std::span<const double> XKNOT,
                                       std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                                       std::span<const double> BSCOEF) {
  // Both directions at once, x in lane 0 and y in lane 1. Guessed intervals
  // that hold the point put it inside the domain (the right end itself, a
  // NaN and every point outside go the general way).
  const double* tx = XKNOT.data();
  const double* ty = YKNOT.data();
  const Pair z{X, Y};
  const Pair offset = bspline::guess_offset(
      z, Pair{tx[FIRST + 1], ty[FIRST + 1]}, Pair{x_search.scale, y_search.scale},
      Pair{static_cast<double>(NXCOEF - 1 - FIRST), static_cast<double>(NYCOEF - 1 - FIRST)});
  const int lx = FIRST + static_cast<int>(offset[0]);
  const int ly = FIRST + static_cast<int>(offset[1]);
  if (all_lanes(Pair{tx[lx], ty[ly]} <= z) && all_lanes(z < Pair{tx[lx + 1], ty[ly + 1]}))
      [[likely]] {
    bspline::save_interval(lx, x_search);
    bspline::save_interval(ly, y_search);
    return value_at({tx, ty, BSCOEF.data(), NXCOEF, NYCOEF}, X, Y, lx, ly, THREE, THREE, {});
  }
  return general_value(X, Y, 3, 3, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
}

// Whether z lies inside interval i of t, i in [lo, hi], where the last point
// of the direction lay too.
[[gnu::always_inline]] inline bool in_saved_interval(const double* t, double z, int lo, int hi,
                                                     const bspline::Search& search) {
  const int i = search.saved;
  return search.along && i >= lo && i <= hi && t[i] <= z && z < t[i + 1];
}

}  // namespace

double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF) {
  // Orders 3 x 3, the tool's: along a path of points both saved intervals
  // hold the point, which is then inside the domain. That way is the
  // shortest, with few registers and no call.
  if (KXORD == 3 && KYORD == 3 && NXCOEF >= 3 && NYCOEF >= 3) [[likely]] {
    if (in_saved_interval(XKNOT.data(), X, FIRST, NXCOEF - 1, x_search) &&
        in_saved_interval(YKNOT.data(), Y, FIRST, NYCOEF - 1, y_search)) [[likely]] {
      return value_at({XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF}, X, Y,
                      x_search.saved, y_search.saved, THREE, THREE, {});
    }
    return guessed_value(X, Y, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
  }
  return general_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
}

}  // namespace zolvek::spline
