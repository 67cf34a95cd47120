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

// Working storage of one evaluation: the kx x ky coefficients of the point's
// patch, and the knot distances of one direction.
struct Scratch {
  double* patch;
  double* dl;
  double* dr;
};

// de Boor's algorithm along x for the ky columns of the patch, then along y
// on their values. KX and KY are int or std::integral_constant.
template <typename KX, typename KY>
double surface_value(const Surface& s, double X, double Y, KX kx, KY ky, const Scratch& work) {
  const int ly = bspline::find_interval(s.yknot, Y, ky - 1, s.ny - 1, y_search);
  const int lx = bspline::find_interval(s.xknot, X, kx - 1, s.nx - 1, x_search);
  const double* corner = s.coef + (lx - kx + 1) + static_cast<std::ptrdiff_t>(s.nx) * (ly - ky + 1);
  for (int r = 0; r < kx; ++r) {
    for (int m = 0; m < ky; ++m)
      work.patch[r * ky + m] = corner[r + static_cast<std::ptrdiff_t>(s.nx) * m];
  }
  bspline::knot_distances(s.xknot, kx, lx, X, work.dl, work.dr);
  bspline::de_boor(kx, ky, work.dl, work.dr, work.patch);
  bspline::knot_distances(s.yknot, ky, ly, Y, work.dl, work.dr);
  bspline::de_boor(ky, std::integral_constant<int, 1>{}, work.dl, work.dr, work.patch);
  return work.patch[0];
}

// Orders 3 x 3, the tool's model: de Boor's arithmetic exactly as in
// surface_value, with the divisions that do not depend on each other done in
// pairs. On interval i, with dl(1) = z - t(i), dl(2) = z - t(i - 1),
// dr(1) = t(i + 1) - z and dr(2) = t(i + 2) - z:
//   a(1) = (a(2) dl(2) + a(1) dr(1)) / (dl(2) + dr(1)),
//   a(2) = (a(3) dl(1) + a(2) dr(2)) / (dl(1) + dr(2)), then
//   a(1) = (a(2) dl(1) + a(1) dr(1)) / (dl(1) + dr(1)).
using Pair = double __attribute__((vector_size(16)));

struct Quadratic {
  Pair up;   // dl(2), dl(1): weights of a(2), a(3) in the first step
  Pair low;  // dr(1), dr(2): weights of a(1), a(2)
  Pair sum;
  double dl1;
  double dr1;
  double sum1;

  Quadratic(const double* t, double z) {  // t points at t(i)
    const double dl1_ = z - t[0], dl2 = z - t[-1], dr1_ = t[1] - z, dr2 = t[2] - z;
    up = Pair{dl2, dl1_};
    low = Pair{dr1_, dr2};
    sum = up + low;
    dl1 = dl1_;
    dr1 = dr1_;
    sum1 = dl1_ + dr1_;
  }
  // The first step on the coefficients a(1), a(2), a(3) at c.
  Pair first_step(const double* c) const {
    const Pair a12{c[0], c[1]};
    const Pair a23{c[1], c[2]};
    return (a23 * up + a12 * low) / sum;
  }
};

double value_3x3(const Surface& s, double X, double Y) {
  const int ly = bspline::find_interval(s.yknot, Y, 2, s.ny - 1, y_search);
  const int lx = bspline::find_interval(s.xknot, X, 2, s.nx - 1, x_search);
  const Quadratic x(s.xknot + lx, X);
  const Quadratic y(s.yknot + ly, Y);
  const double* c = s.coef + (lx - 2) + static_cast<std::ptrdiff_t>(s.nx) * (ly - 2);
  const Pair b0 = x.first_step(c);
  const Pair b1 = x.first_step(c + s.nx);
  const Pair b2 = x.first_step(c + 2 * static_cast<std::ptrdiff_t>(s.nx));
  const Pair w01 = (Pair{b0[1], b1[1]} * x.dl1 + Pair{b0[0], b1[0]} * x.dr1) / x.sum1;
  const double w2 = (b2[1] * x.dl1 + b2[0] * x.dr1) / x.sum1;
  const double w[3] = {w01[0], w01[1], w2};
  const Pair v = y.first_step(w);
  return (v[1] * y.dl1 + v[0] * y.dr1) / y.sum1;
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
    storage = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(KXORD) * KYORD +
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
  double* patch = storage.get();
  double* dl = patch + static_cast<std::ptrdiff_t>(KXORD) * KYORD;
  const Scratch work{patch, dl, dl + std::max(KXORD, KYORD)};
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

// Orders up to FIXED_ORDER (all that the calibration tries) are compiled one
// by one, their loops unrolled.
constexpr int FIXED_ORDER = 11;

template <int KX, int KY>
double fixed_value(const Surface& s, double X, double Y) {
  std::array<double, KX * KY> patch;
  std::array<double, std::max(KX, KY)> dl;
  std::array<double, std::max(KX, KY)> dr;
  return surface_value(s, X, Y, std::integral_constant<int, KX>{},
                       std::integral_constant<int, KY>{}, {patch.data(), dl.data(), dr.data()});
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
  std::array<double, STACK_ORDER * STACK_ORDER> patch;
  std::array<double, STACK_ORDER> dl;
  std::array<double, STACK_ORDER> dr;
  const Scratch work{patch.data(), dl.data(), dr.data()};
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

}  // namespace

double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF) {
  // The tool's orders at a point of the domain take the short way; anything
  // else, reports included, the general one.
  if (KXORD == 3 && KYORD == 3 && NXCOEF >= 3 && NYCOEF >= 3 && X >= XKNOT[2] &&
      X <= XKNOT[NXCOEF] && Y >= YKNOT[2] && Y <= YKNOT[NYCOEF]) [[likely]] {
    return value_3x3({XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF}, X, Y);
  }
  return general_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
}

}  // namespace zolvek::spline
