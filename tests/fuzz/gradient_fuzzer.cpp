// The batches of the value with its gradient on surfaces of orders 3 x 3,
// against the one-point value_and_gradient: knots of the knot rule on even
// or irregular axes, or any non-decreasing knots; coefficients of any size,
// NaN and infinities among them; points inside the domain, on its knots and
// ends, just beyond them, outside, NaN, any bit pattern.
//
// Checked for every input:
// - no crash, no read or write outside the exactly sized arrays (ASan);
// - one point at a time, the value is DBS2VL's bit for bit with its reports,
//   and a point that DBS2VL reports on has the derivatives 0.0;
// - the batch over spans, and each vector width that the processor has, give
//   the one-point results bit for bit, with the same reports in the same
//   order, in batches of any length (a last part of fewer points than the
//   lanes included).
// "Bit for bit" takes any NaN for any other: a NaN's sign and payload are
// not kept through arithmetic on NaNs and infinities.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "spline/derivatives.h"
#include "spline/evaluate_batch.h"
#include "spline/spline.h"

namespace zolvek::fuzz {
namespace {

constexpr int K = 3;
constexpr int MAX_COUNT = 40;
constexpr int MAX_POINTS = 200;

// The same bits, or both NaN: products of NaNs or infinities may give NaNs
// of either sign and any payload, as the compiler orders the operands.
bool same_result(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// n + 3 knots: the knot rule's on an even or an irregular axis of n
// abscissae, or any non-decreasing doubles (repeats included).
std::vector<double> knots_of(FuzzedDataProvider& in, int n) {
  std::vector<double> t(static_cast<std::size_t>(n + K));
  const int kind = in.ConsumeIntegralInRange(0, 2);
  if (kind == 2) {
    for (double& v : t) v = in.ConsumeFloatingPointInRange(-1e3, 1e3);
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (in.ConsumeIntegralInRange(0, 7) == 0) t[i] = t[i - 1];
    }
    std::sort(t.begin(), t.end());
    return t;
  }
  std::vector<double> axis(static_cast<std::size_t>(n));
  const double step = std::ldexp(1.0, in.ConsumeIntegralInRange(-12, 6));
  double at = in.ConsumeFloatingPointInRange(-1000.0, 1000.0);
  for (double& v : axis) {
    v = at;
    at += kind == 0 ? step : step * in.ConsumeIntegralInRange(1, 8);
  }
  spline::DBSNAK(n, axis, K, t);
  return t;
}

double coefficient(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return in.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
    case 2:
      return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    default:
      return in.ConsumeFloatingPointInRange(-100.0, 100.0);
  }
}

// One coordinate: inside [lo, hi], a knot, an end of the domain or the
// doubles beside it, beyond the knots, NaN or any bit pattern.
double coordinate(FuzzedDataProvider& in, const std::vector<double>& t, int n) {
  const double lo = t[K - 1], hi = t[static_cast<std::size_t>(n)];
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return t[in.ConsumeIntegralInRange<std::size_t>(0, t.size() - 1)];
    case 1:
      return in.ConsumeBool() ? lo : hi;
    case 2:
      return std::nextafter(in.ConsumeBool() ? lo : hi, in.ConsumeBool() ? HUGE_VAL : -HUGE_VAL);
    case 3:
      return in.ConsumeFloatingPointInRange(t.front() - 10.0, t.back() + 10.0);
    case 4:
      return in.ConsumeBool() ? std::numeric_limits<double>::quiet_NaN()
                              : std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    default:
      return in.ConsumeFloatingPointInRange(lo, hi);
  }
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::intercept_ends();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  using namespace zolvek::spline;
  static StdoutCapture capture;
  FuzzedDataProvider in(data, size);
  const int nx = in.ConsumeIntegralInRange(K, MAX_COUNT);
  const int ny = in.ConsumeIntegralInRange(K, MAX_COUNT);
  const std::vector<double> xknot = knots_of(in, nx), yknot = knots_of(in, ny);
  std::vector<double> coef(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  for (double& c : coef) c = coefficient(in);
  std::vector<double> x, y;
  for (int k = in.ConsumeIntegralInRange(0, MAX_POINTS); k > 0 && in.remaining_bytes() > 0; --k) {
    x.push_back(coordinate(in, xknot, nx));
    y.push_back(coordinate(in, yknot, ny));
  }
  const std::size_t n = x.size();

  // One point at a time.
  std::vector<ValueAndGradient> one(n);
  std::vector<double> values(n);
  SearchHint hint, value_hint;
  capture.clear();
  std::string reports;
  for (std::size_t i = 0; i < n; ++i) {
    one[i] = value_and_gradient(x[i], y[i], K, K, xknot, yknot, nx, ny, coef, hint);
    const std::string with_gradient = capture.text();
    capture.clear();
    values[i] = DBS2VL(x[i], y[i], K, K, xknot, yknot, nx, ny, coef, value_hint);
    const std::string alone = capture.text();
    capture.clear();
    expect(with_gradient == alone, "value_and_gradient's reports differ from DBS2VL's");
    expect(same_result(one[i].value, values[i]),
           "value_and_gradient's value differs from DBS2VL's");
    if (!alone.empty()) {
      expect(one[i].dx == 0.0 && one[i].dy == 0.0 && !std::signbit(one[i].dx) &&
                 !std::signbit(one[i].dy),
             "a point with a report has derivatives other than 0.0");
    }
    reports += alone;
  }

  // The batches.
  const auto compare = [&](const char* way, auto evaluate) {
    std::vector<double> value(n, -1.0), dx(n, -1.0), dy(n, -1.0);
    SearchHint batch_hint;
    capture.clear();
    evaluate(value, dx, dy, batch_hint);
    expect(capture.text() == reports,
           std::string(way) + ": the reports differ from those of the points one by one");
    capture.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (!same_result(value[i], one[i].value) || !same_result(dx[i], one[i].dx) ||
          !same_result(dy[i], one[i].dy)) {
        defect(std::string(way) + ": the results at point " + std::to_string(i) + " (" +
               std::to_string(x[i]) + ", " + std::to_string(y[i]) +
               ") differ from the one-point ones");
      }
    }
  };
  using Out = std::vector<double>;
  compare("values_and_gradients", [&](Out& value, Out& dx, Out& dy, SearchHint& h) {
    values_and_gradients(x, y, value, dx, dy, K, K, xknot, yknot, nx, ny, coef, h);
  });
  for (evaluation::Lanes lanes : evaluation::ALL_LANES) {
    if (!evaluation::supported(lanes)) continue;
    compare("the vector lanes", [&](Out& value, Out& dx, Out& dy, SearchHint& h) {
      evaluation::values_and_gradients_3x3(lanes, x, y, value, dx, dy, xknot, yknot, nx, ny, coef,
                                           h);
    });
  }
  return 0;
}
