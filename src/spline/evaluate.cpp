// Value of the tensor-product spline surface at a point.
#include <array>
#include <new>
#include <type_traits>
#include <vector>

#include "spline/bspline.h"
#include "spline/messages.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

// Orders up to this one are evaluated in fixed working storage on the stack;
// larger ones obtain theirs for the call.
constexpr int STACK_ORDER = 16;

// Where the next interval search along each direction starts. Successive
// points close together find their interval in one or two comparisons; the
// results do not depend on these.
int saved_x_interval = 0;
int saved_y_interval = 0;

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
  const int ly = bspline::find_interval(s.yknot, Y, ky - 1, s.ny - 1, saved_y_interval);
  const int lx = bspline::find_interval(s.xknot, X, kx - 1, s.nx - 1, saved_x_interval);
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

double outside(const Message& message, double coordinate) {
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
  std::vector<double> storage;
  try {
    const int k = std::max(KXORD, KYORD);
    storage.resize(static_cast<std::size_t>(KXORD) * KYORD + 2 * static_cast<std::size_t>(k));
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
  double* patch = storage.data();
  double* dl = patch + static_cast<std::ptrdiff_t>(KXORD) * KYORD;
  const Scratch work{patch, dl, dl + std::max(KXORD, KYORD)};
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

}  // namespace

double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF) {
  if (KXORD < 1 || KYORD < 1 || KXORD > STACK_ORDER || KYORD > STACK_ORDER || NXCOEF < KXORD ||
      NYCOEF < KYORD) [[unlikely]] {
    return checked_value(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF);
  }
  double value;
  if (!in_domain(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, value)) [[unlikely]] {
    return value;
  }
  std::array<double, STACK_ORDER * STACK_ORDER> patch;
  std::array<double, STACK_ORDER> dl;
  std::array<double, STACK_ORDER> dr;
  const Scratch work{patch.data(), dl.data(), dr.data()};
  const Surface surface{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  if (KXORD == 3 && KYORD == 3) {
    constexpr std::integral_constant<int, 3> three;
    return surface_value(surface, X, Y, three, three, work);
  }
  return surface_value(surface, X, Y, KXORD, KYORD, work);
}

}  // namespace zolvek::spline
