// Value of the tensor-product spline surface at a point: the entry points,
// and the general way for any orders and arguments.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "spline/evaluate_3x3.h"
#include "spline/evaluation.h"
#include "spline/messages.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace evaluation {
namespace {

// Orders up to this one are evaluated in fixed working storage on the stack;
// larger ones obtain theirs for the call.
constexpr int STACK_ORDER = 16;

// The surface at a point: its intervals, then value_at.
template <typename KX, typename KY>
[[gnu::always_inline]] inline double surface_value(const Tensor& s, double X, double Y, KX kx,
                                                   KY ky, const Scratch& work, SearchHint& hint) {
  const int ly = bspline::find_interval(s.yknot, Y, ky - 1, s.ny - 1, hint.y);
  const int lx = bspline::find_interval(s.xknot, X, kx - 1, s.nx - 1, hint.x);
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
                     std::span<const double> BSCOEF, SearchHint& hint) {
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
  const Tensor surface{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  double* bx = storage.get();
  double* by = bx + KXORD;
  double* dl = by + KYORD;
  const Scratch work{bx, by, dl, dl + std::max(KXORD, KYORD)};
  return surface_value(surface, X, Y, KXORD, KYORD, work, hint);
}

// Orders up to FIXED_ORDER (all that the calibration tries) are compiled one
// by one, their loops unrolled.
constexpr int FIXED_ORDER = 11;

template <int KX, int KY>
[[gnu::always_inline]] inline double fixed_value(const Tensor& s, double X, double Y,
                                                 SearchHint& hint) {
  std::array<double, KX> bx;
  std::array<double, KY> by;
  std::array<double, std::max(KX, KY)> dl;
  std::array<double, std::max(KX, KY)> dr;
  return surface_value(s, X, Y, std::integral_constant<int, KX>{},
                       std::integral_constant<int, KY>{},
                       {bx.data(), by.data(), dl.data(), dr.data()}, hint);
}

using Evaluation = double (*)(const Tensor&, double, double, SearchHint&);

template <int... N>
constexpr std::array<Evaluation, sizeof...(N)> fixed_orders(std::integer_sequence<int, N...>) {
  return {&fixed_value<N / FIXED_ORDER + 1, N % FIXED_ORDER + 1>...};
}

// FIXED_ORDERS[(kx - 1) FIXED_ORDER + ky - 1] evaluates orders kx x ky.
constexpr auto FIXED_ORDERS =
    fixed_orders(std::make_integer_sequence<int, FIXED_ORDER * FIXED_ORDER>{});

}  // namespace

// The argument tests, then the evaluation in working storage on the stack,
// or for large orders in storage obtained for the call.
[[gnu::noinline]] double general_value(double X, double Y, int KXORD, int KYORD,
                                       std::span<const double> XKNOT, std::span<const double> YKNOT,
                                       int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
                                       SearchHint& hint) {
  if (KXORD < 1 || KYORD < 1 || KXORD > STACK_ORDER || KYORD > STACK_ORDER || NXCOEF < KXORD ||
      NYCOEF < KYORD) {
    return checked_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
  }
  double value;
  if (!in_domain(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, value)) return value;
  const Tensor surface{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  if (KXORD <= FIXED_ORDER && KYORD <= FIXED_ORDER) {
    return FIXED_ORDERS[(KXORD - 1) * FIXED_ORDER + KYORD - 1](surface, X, Y, hint);
  }
  std::array<double, STACK_ORDER> bx;
  std::array<double, STACK_ORDER> by;
  std::array<double, STACK_ORDER> dl;
  std::array<double, STACK_ORDER> dr;
  const Scratch work{bx.data(), by.data(), dl.data(), dr.data()};
  return surface_value(surface, X, Y, KXORD, KYORD, work, hint);
}

}  // namespace evaluation

double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
              SearchHint& HINT) {
  if (KXORD == 3 && KYORD == 3 && NXCOEF >= 3 && NYCOEF >= 3) [[likely]] {
    return evaluation::value_3x3(X, Y, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
  }
  return evaluation::general_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
}

double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF) {
  SearchHint hint;
  return DBS2VL(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
}

}  // namespace zolvek::spline
