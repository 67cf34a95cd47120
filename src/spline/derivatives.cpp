// The surface's value and first derivatives at a point. The value is
// computed as DBS2VL computes it (the same B-spline values, the same sum in
// the same order), so it is DBS2VL's bit for bit; the derivatives come from
// the derivatives of the same B-splines, in the same sums.
#include "spline/derivatives.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "spline/bspline.h"
#include "spline/evaluate_batch.h"
#include "spline/evaluation.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

using evaluation::block_sum;
using evaluation::Pair;
using evaluation::Tensor;

// Orders up to this one work in fixed storage on the stack; larger ones
// obtain theirs for the call.
constexpr int STACK_ORDER = 16;

constexpr std::integral_constant<int, 3> THREE;

// The k B-splines of order k that do not vanish on interval `left`, at z,
// into b (cox_de_boor's values bit for bit: the same steps), and their
// derivatives into d, from the k - 1 B-splines of order k - 1 that the
// recursion holds before its last step:
//   B'(i, k) = (k - 1) (B(i, k - 1) / (t(i + k - 1) - t(i))
//                       - B(i + 1, k - 1) / (t(i + k) - t(i + 1))).
// The support of each B-spline of order k - 1 holds the interval, so no
// divisor is zero. knot(j) is t[left + j]; V is double or a vector of
// doubles, one direction in each lane; dl and dr hold k - 1 values of
// scratch each.
template <typename V, typename Knot>
[[gnu::always_inline]] inline void values_and_derivatives(int k, Knot knot, V z, V* b, V* d, V* dl,
                                                          V* dr) {
  b[0] = V{} + 1.0;
  for (int j = 1; j < k - 1; ++j) bspline::raise_order(j, knot, z, b, dl, dr);
  if (k == 1) {
    d[0] = V{};
    return;
  }
  // b[s] is B(left - k + 2 + s, k - 1), nonzero from knot(s + 2 - k) to knot(s + 1).
  const double degree = k - 1;
  V before{};
  for (int s = 0; s < k - 1; ++s) {
    const V w = b[s] * degree / (knot(s + 1) - knot(s + 2 - k));
    d[s] = before - w;
    before = w;
  }
  d[k - 1] = before;
  bspline::raise_order(k - 1, knot, z, b, dl, dr);
}

// The three sums over the point's block of coefficients: the value as
// block_sum forms it (lane 0 of the first, the derivative along y in its
// lane 1), then the derivative along x. bx, dx, by, dy give the B-spline
// values and derivatives of each direction by index.
template <typename KX, typename KY, typename BX, typename DX, typename BY, typename DY>
[[gnu::always_inline]] inline ValueAndGradient block_sums(const double* column, int nx, KX kx,
                                                          KY ky, BX bx, DX dx, BY by, DY dy) {
  const auto c = [column, nx](int r, int m) {
    return column[r + static_cast<std::ptrdiff_t>(nx) * m];
  };
  const Pair value_dy = block_sum(c, kx, ky, bx, [&](int m) { return Pair{by(m), dy(m)}; });
  return {value_dy[0], block_sum(c, kx, ky, dx, by), value_dy[1]};
}

const double* block_of(const Tensor& s, int lx, int ly, int kx, int ky) {
  return s.coef + (lx - kx + 1) + static_cast<std::ptrdiff_t>(s.nx) * (ly - ky + 1);
}

// Orders 3 x 3: both directions at once, one in each lane of a vector.
[[gnu::always_inline]] inline ValueAndGradient quadratic_gradient(const Tensor& s, double X,
                                                                  double Y, int lx, int ly) {
  const auto knot = [&](int j) { return Pair{s.xknot[lx + j], s.yknot[ly + j]}; };
  std::array<Pair, 3> b, d;
  bspline::quadratic_values(knot, Pair{X, Y}, b.data());
  bspline::quadratic_derivatives(knot, Pair{X, Y}, d.data());
  return block_sums(
      block_of(s, lx, ly, 3, 3), s.nx, THREE, THREE, [&](int r) { return b[r][0]; },
      [&](int r) { return d[r][0]; }, [&](int m) { return b[m][1]; },
      [&](int m) { return d[m][1]; });
}

// Working storage of one point: values and derivatives of each direction,
// and the knot distances of the recursion.
struct Work {
  double* bx;  // kx each
  double* dx;
  double* by;  // ky each
  double* dy;
  double* dl;  // max(kx, ky) - 1 each
  double* dr;
};

// Any orders: one direction after the other.
ValueAndGradient general_gradient(const Tensor& s, double X, double Y, int lx, int ly, int kx,
                                  int ky, const Work& w) {
  values_and_derivatives(
      kx, [&](int j) { return s.xknot[lx + j]; }, X, w.bx, w.dx, w.dl, w.dr);
  values_and_derivatives(
      ky, [&](int j) { return s.yknot[ly + j]; }, Y, w.by, w.dy, w.dl, w.dr);
  return block_sums(
      block_of(s, lx, ly, kx, ky), s.nx, kx, ky, [&](int r) { return w.bx[r]; },
      [&](int r) { return w.dx[r]; }, [&](int m) { return w.by[m]; },
      [&](int m) { return w.dy[m]; });
}

// General orders in storage on the stack, or for large orders in storage
// obtained for the call.
[[gnu::noinline]] ValueAndGradient general_gradient(const Tensor& s, double X, double Y, int lx,
                                                    int ly, int kx, int ky) {
  if (kx <= STACK_ORDER && ky <= STACK_ORDER) {
    std::array<double, 6 * STACK_ORDER> storage;
    double* p = storage.data();
    return general_gradient(s, X, Y, lx, ly, kx, ky,
                            {p, p + STACK_ORDER, p + 2 * STACK_ORDER, p + 3 * STACK_ORDER,
                             p + 4 * STACK_ORDER, p + 5 * STACK_ORDER});
  }
  const std::size_t k = static_cast<std::size_t>(std::max(kx, ky));
  std::vector<double> storage(6 * k);
  double* p = storage.data();
  return general_gradient(s, X, Y, lx, ly, kx, ky,
                          {p, p + k, p + 2 * k, p + 3 * k, p + 4 * k, p + 5 * k});
}

// Arguments that DBS2VL evaluates without a report: orders of at least 1,
// at least as many coefficients as the order, and a point of the domain.
bool evaluated_silently(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
                        std::span<const double> YKNOT, int NXCOEF, int NYCOEF) {
  return KXORD >= 1 && KYORD >= 1 && NXCOEF >= KXORD && NYCOEF >= KYORD && X >= XKNOT[KXORD - 1] &&
         X <= XKNOT[NXCOEF] && Y >= YKNOT[KYORD - 1] && Y <= YKNOT[NYCOEF];
}

// Anything else: DBS2VL's reports and value, no derivatives.
[[gnu::cold, gnu::noinline]] ValueAndGradient reported(double X, double Y, int KXORD, int KYORD,
                                                       std::span<const double> XKNOT,
                                                       std::span<const double> YKNOT, int NXCOEF,
                                                       int NYCOEF, std::span<const double> BSCOEF,
                                                       SearchHint& HINT) {
  return {DBS2VL(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT), 0.0, 0.0};
}

// The intervals by the value's own search, then the sums.
[[gnu::always_inline]] inline ValueAndGradient gradient_of(double X, double Y, int KXORD, int KYORD,
                                                           std::span<const double> XKNOT,
                                                           std::span<const double> YKNOT,
                                                           int NXCOEF, int NYCOEF,
                                                           std::span<const double> BSCOEF,
                                                           SearchHint& HINT) {
  if (!evaluated_silently(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF)) [[unlikely]] {
    return reported(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
  }
  const Tensor s{XKNOT.data(), YKNOT.data(), BSCOEF.data(), NXCOEF, NYCOEF};
  const int ly = bspline::find_interval(s.yknot, Y, KYORD - 1, NYCOEF - 1, HINT.y);
  const int lx = bspline::find_interval(s.xknot, X, KXORD - 1, NXCOEF - 1, HINT.x);
  if (KXORD == 3 && KYORD == 3) [[likely]]
    return quadratic_gradient(s, X, Y, lx, ly);
  return general_gradient(s, X, Y, lx, ly, KXORD, KYORD);
}

}  // namespace

ValueAndGradient value_and_gradient(double X, double Y, int KXORD, int KYORD,
                                    std::span<const double> XKNOT, std::span<const double> YKNOT,
                                    int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
                                    SearchHint& HINT) {
  return gradient_of(X, Y, KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
}

void values_and_gradients(std::span<const double> x, std::span<const double> y,
                          std::span<double> value, std::span<double> dx, std::span<double> dy,
                          int KXORD, int KYORD, std::span<const double> XKNOT,
                          std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
                          std::span<const double> BSCOEF, SearchHint& HINT) {
  const std::size_t n = x.size();
  if (y.size() != n || value.size() != n || dx.size() != n || dy.size() != n) {
    throw std::invalid_argument("spline::values_and_gradients: spans of different sizes");
  }
  if (evaluation::batch_lanes(KXORD, KYORD, NXCOEF, NYCOEF)) {
    evaluation::values_and_gradients_3x3(evaluation::widest_lanes(), x, y, value, dx, dy, XKNOT,
                                         YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const ValueAndGradient v =
        gradient_of(x[i], y[i], KXORD, KYORD, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, HINT);
    value[i] = v.value;
    dx[i] = v.dx;
    dy[i] = v.dy;
  }
}

void values_and_gradients(std::span<const double> x, std::span<const double> y,
                          std::span<ValueAndGradient> out, int KXORD, int KYORD,
                          std::span<const double> XKNOT, std::span<const double> YKNOT, int NXCOEF,
                          int NYCOEF, std::span<const double> BSCOEF, SearchHint& HINT) {
  if (x.size() != y.size() || x.size() != out.size()) {
    throw std::invalid_argument("spline::values_and_gradients: spans of different sizes");
  }
  constexpr std::size_t PIECE = 128;
  std::array<double, PIECE> value, dx, dy;
  for (std::size_t done = 0; done < x.size(); done += PIECE) {
    const std::size_t n = std::min(PIECE, x.size() - done);
    values_and_gradients(x.subspan(done, n), y.subspan(done, n), std::span(value).first(n),
                         std::span(dx).first(n), std::span(dy).first(n), KXORD, KYORD, XKNOT, YKNOT,
                         NXCOEF, NYCOEF, BSCOEF, HINT);
    for (std::size_t i = 0; i < n; ++i) out[done + i] = {value[i], dx[i], dy[i]};
  }
}

}  // namespace zolvek::spline
