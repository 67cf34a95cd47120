#include "spline/derivatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "spline/derivative_fixture.h"
#include "spline/evaluate_batch.h"
#include "spline/grids.h"
#include "spline/report_capture.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

using test_support::capture;
using test_support::Captured;
using test_support::Model;

struct Orders {
  int kx, ky;
};

// A surface of orders kx x ky with random coefficients on knots of the knot
// rule for irregular axes (for order 1, which the rule refuses, the axis
// itself and one knot beyond it).
struct RandomSurface {
  int kx, ky;
  std::vector<double> xknot, yknot, coef;

  RandomSurface(Orders k, int nx, int ny, std::mt19937_64& random)
      : kx(k.kx),
        ky(k.ky),
        xknot(knots(test_support::irregular_axis(-2.0, nx, random), kx)),
        yknot(knots(test_support::irregular_axis(37.0, ny, random), ky)),
        coef(test_support::random_grid(nx, ny, nx, random)) {}

  static std::vector<double> knots(std::vector<double> axis, int k) {
    const int n = static_cast<int>(axis.size());
    if (k == 1) {
      axis.push_back(axis.back() + 1.0);
      return axis;
    }
    std::vector<double> t(n + k);
    DBSNAK(n, axis, k, t);
    return t;
  }
  int nx() const { return static_cast<int>(xknot.size()) - kx; }
  int ny() const { return static_cast<int>(yknot.size()) - ky; }
};

template <typename S>
ValueAndGradient gradient(const S& s, double X, double Y, SearchHint& hint) {
  return value_and_gradient(X, Y, s.kx, s.ky, s.xknot, s.yknot, s.nx(), s.ny(), s.coef, hint);
}

template <typename S>
ValueAndGradient gradient(const S& s, double X, double Y) {
  SearchHint hint;
  return gradient(s, X, Y, hint);
}

template <typename S>
double value(const S& s, double X, double Y) {
  return DBS2VL(X, Y, s.kx, s.ky, s.xknot, s.yknot, s.nx(), s.ny(), s.coef);
}

// Random points of the domain, every knot (with a knot of the other
// direction), and the domain's corners.
template <typename S>
std::vector<std::pair<double, double>> probe_points(const S& s, std::mt19937_64& random) {
  const double x0 = s.xknot.front(), x1 = s.xknot.back();
  const double y0 = s.yknot.front(), y1 = s.yknot.back();
  std::uniform_real_distribution<double> x(x0, x1), y(y0, y1);
  std::vector<std::pair<double, double>> points;
  for (int n = 0; n < 200; ++n) points.emplace_back(x(random), y(random));
  for (std::size_t i = 0; i < s.xknot.size(); ++i) {
    points.emplace_back(s.xknot[i], s.yknot[i % s.yknot.size()]);
  }
  for (double px : {x0, x1}) {
    for (double py : {y0, y1}) points.emplace_back(px, py);
  }
  return points;
}

// A difference as the tests record it: three digits.
std::string three_digits(double difference) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", difference);
  return text;
}

const Orders ORDER_PAIRS[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {11, 11},
                              {3, 4}, {4, 3}, {1, 3}, {2, 6}, {5, 2}, {17, 2}};

TEST(Derivatives, ValueIsDbs2vlsBitForBit) {
  for (const Orders k : ORDER_PAIRS) {
    std::mt19937_64 random(11);
    const RandomSurface m(k, 20, 18, random);
    SearchHint hint, value_hint;
    for (auto [X, Y] : probe_points(m, random)) {
      const double expected =
          DBS2VL(X, Y, m.kx, m.ky, m.xknot, m.yknot, m.nx(), m.ny(), m.coef, value_hint);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(gradient(m, X, Y, hint).value),
                std::bit_cast<std::uint64_t>(expected))
          << "orders " << k.kx << " x " << k.ky << " at " << X << ", " << Y;
    }
  }
}

// f(x, y) = p(x) q(y) + p(x) + q(y) with p of degree kx - 1 and q of degree
// ky - 1: the fit of orders kx x ky reproduces it, so its derivatives are
// known everywhere in the domain.
struct Polynomial {
  int kx, ky;
  // The sum of (z / 4)^i for i < k, or its derivative.
  static double p(double z, int k, bool derivative) {
    double sum = 0.0;
    for (int i = derivative ? 1 : 0; i < k; ++i) {
      sum += derivative ? i * std::pow(z / 4, i - 1) / 4 : std::pow(z / 4, i);
    }
    return sum;
  }
  double operator()(double x, double y) const {
    return p(x, kx, false) * p(y - 40, ky, false) + p(x, kx, false) + p(y - 40, ky, false);
  }
  double dx(double x, double y) const { return p(x, kx, true) * (p(y - 40, ky, false) + 1); }
  double dy(double x, double y) const { return (p(x, kx, false) + 1) * p(y - 40, ky, true); }
};

TEST(Derivatives, SplinesReproducingAPolynomialHaveItsDerivatives) {
  for (const Orders k : ORDER_PAIRS) {
    // Order 1 has no knot rule to fit on; high orders' powers outgrow rounding.
    if (k.kx == 1 || k.ky == 1 || k.kx > 6 || k.ky > 6) continue;
    std::mt19937_64 random(3);
    const std::vector<double> x = test_support::irregular_axis(-4.0, 12, random);
    const std::vector<double> y = test_support::irregular_axis(37.0, 10, random);
    const Polynomial f{k.kx, k.ky};
    std::vector<double> grid(x.size() * y.size());
    for (std::size_t j = 0; j < y.size(); ++j) {
      for (std::size_t i = 0; i < x.size(); ++i) grid[i + x.size() * j] = f(x[i], y[j]);
    }
    const Model m(x, y, grid, static_cast<int>(x.size()), k.kx, k.ky);
    double largest = 0.0;
    for (auto [X, Y] : probe_points(m, random)) {
      const ValueAndGradient g = gradient(m, X, Y);
      largest = std::max({largest, std::abs(g.dx - f.dx(X, Y)) / (1 + std::abs(f.dx(X, Y))),
                          std::abs(g.dy - f.dy(X, Y)) / (1 + std::abs(f.dy(X, Y)))});
      // Relative to 1 + |f'|: the rounding of the fit and of the sums,
      // amplified by the collocation systems' condition, is 1e-13 at most
      // here (order 6).
      EXPECT_NEAR(g.dx, f.dx(X, Y), 1e-11 * (1 + std::abs(f.dx(X, Y))))
          << "orders " << k.kx << " x " << k.ky << " at " << X << ", " << Y;
      EXPECT_NEAR(g.dy, f.dy(X, Y), 1e-11 * (1 + std::abs(f.dy(X, Y))))
          << "orders " << k.kx << " x " << k.ky << " at " << X << ", " << Y;
    }
    RecordProperty("largest_relative_" + std::to_string(k.kx) + "x" + std::to_string(k.ky),
                   three_digits(largest));
  }
}

// The index i of the interval t[i] <= z < t[i + 1] among the spline's
// intervals k - 1 .. n - 1, the last closed.
int interval_of(const std::vector<double>& t, int k, double z) {
  const int n = static_cast<int>(t.size()) - k;
  const auto above = std::upper_bound(t.begin() + k, t.begin() + n, z);
  return static_cast<int>(above - t.begin()) - 1;
}

// Central differences of DBS2VL's values, (s(z + h) - s(z - h)) / 2h, at
// random points whose steps stay in the point's knot interval, where the
// surface is one polynomial. Their error is the rounding of the two values
// over 2h plus the truncation h^2 / 6 |s'''|. The surfaces here have |s| <= 1
// (coefficients in [-1, 1], B-splines that sum to 1), so with h = 1e-6 the
// rounding, a few units of 1e-16 per value, gives a few 1e-10; the
// truncation is below 1e-12 |s'''| / 6, zero for orders 2 and 3 and far
// below the rounding for the others on knots 0.2 to 1.8 apart (the largest
// differences seen are 1e-10 to 6e-10, order 17 the largest). 2e-9 holds
// them, while a wrong factor or a shifted basis index misses by orders of
// magnitude.
TEST(Derivatives, AgreeWithCentralDifferencesOfTheValues) {
  constexpr double H = 1e-6;
  for (const Orders k : ORDER_PAIRS) {
    std::mt19937_64 random(5);
    const RandomSurface s(k, 20, 18, random);
    double largest = 0.0;
    int checked = 0;
    for (auto [X, Y] : probe_points(s, random)) {
      const bool x_inside = interval_of(s.xknot, s.kx, X - H) == interval_of(s.xknot, s.kx, X + H);
      const bool y_inside = interval_of(s.yknot, s.ky, Y - H) == interval_of(s.yknot, s.ky, Y + H);
      if (!x_inside || !y_inside || X - H < s.xknot.front() || X + H > s.xknot.back() ||
          Y - H < s.yknot.front() || Y + H > s.yknot.back()) {
        continue;
      }
      const ValueAndGradient g = gradient(s, X, Y);
      // Over the steps as rounded: X + H and X - H are 2 H apart only up to
      // the rounding of X, which would add 1e-9 |s'| here.
      const double x_up = X + H, x_down = X - H, y_up = Y + H, y_down = Y - H;
      const double dx = (value(s, x_up, Y) - value(s, x_down, Y)) / (x_up - x_down);
      const double dy = (value(s, X, y_up) - value(s, X, y_down)) / (y_up - y_down);
      EXPECT_NEAR(g.dx, dx, 2e-9) << "orders " << k.kx << " x " << k.ky << " at " << X << ", " << Y;
      EXPECT_NEAR(g.dy, dy, 2e-9) << "orders " << k.kx << " x " << k.ky << " at " << X << ", " << Y;
      largest = std::max({largest, std::abs(g.dx - dx), std::abs(g.dy - dy)});
      ++checked;
    }
    EXPECT_GE(checked, 150) << "orders " << k.kx << " x " << k.ky;  // the random points
    RecordProperty("largest_difference_" + std::to_string(k.kx) + "x" + std::to_string(k.ky),
                   three_digits(largest));
  }
}

// Order 2 is piecewise linear: its derivative jumps at the knots. A point on
// an interior knot gets the slope of the interval on its right, a point on
// the last knot that of the last interval, each the secant of DBS2VL's
// values over the interval (exact for a linear piece, up to rounding).
TEST(Derivatives, OnAKnotOrderTwoTakesTheSlopeOfTheIntervalOnTheRight) {
  std::mt19937_64 random(13);
  const RandomSurface s({2, 2}, 9, 8, random);
  const double Y = (s.yknot[3] + s.yknot[4]) / 2;
  const int last = s.nx() - 1;
  for (int i = 1; i <= last + 1; ++i) {
    const int cell = std::min(i, last);
    const double slope = (value(s, s.xknot[cell + 1], Y) - value(s, s.xknot[cell], Y)) /
                         (s.xknot[cell + 1] - s.xknot[cell]);
    EXPECT_NEAR(gradient(s, s.xknot[i], Y).dx, slope, 1e-13 * (1 + std::abs(slope)))
        << "knot " << i;
  }
  // The slopes on both sides of a knot differ: the test tells the sides apart.
  const double left =
      (value(s, s.xknot[3], Y) - value(s, s.xknot[2], Y)) / (s.xknot[3] - s.xknot[2]);
  EXPECT_GT(std::abs(gradient(s, s.xknot[3], Y).dx - left), 1e-3);
}

// SciPy's interpolating RectBivariateSpline on the same nodes and orders
// (derivative_fixture.h): first the same knots, then the same values, then
// the same derivatives, to within the rounding of two ways of solving the
// collocation systems.
TEST(Derivatives, AgreeWithScipysSplineOnTheSameNodes) {
  namespace fixture = derivative_fixture;
  const std::vector<double> x(std::begin(fixture::X), std::end(fixture::X));
  const std::vector<double> y(std::begin(fixture::Y), std::end(fixture::Y));
  const std::vector<double> f(std::begin(fixture::F), std::end(fixture::F));
  for (const fixture::Fit& fit : fixture::FITS) {
    const std::string orders = std::to_string(fit.kx) + "x" + std::to_string(fit.ky);
    const Model m(x, y, f, static_cast<int>(x.size()), fit.kx, fit.ky);
    ASSERT_EQ(m.xknot, std::vector<double>(fit.xknot.begin(), fit.xknot.end())) << orders;
    ASSERT_EQ(m.yknot, std::vector<double>(fit.yknot.begin(), fit.yknot.end())) << orders;
    double value_difference = 0.0, derivative_difference = 0.0;
    for (std::size_t n = 0; n < std::size(fixture::POINTS); ++n) {
      const auto [X, Y] = fixture::POINTS[n];
      const fixture::Answer& expected = fit.answers[n];
      const ValueAndGradient g = gradient(m, X, Y);
      EXPECT_NEAR(g.value, expected.value, 1e-13) << orders << " at " << X << ", " << Y;
      value_difference = std::max(value_difference, std::abs(g.value - expected.value));
      for (auto [got, scipy] : {std::pair{g.dx, expected.dx}, std::pair{g.dy, expected.dy}}) {
        if (std::isnan(scipy)) continue;  // order 2: checked by the tests above
        EXPECT_NEAR(got, scipy, 1e-12 * (1 + std::abs(scipy)))
            << orders << " at " << X << ", " << Y;
        derivative_difference = std::max(derivative_difference, std::abs(got - scipy));
      }
    }
    RecordProperty("value_" + orders, three_digits(value_difference));
    RecordProperty("derivative_" + orders, three_digits(derivative_difference));
  }
}

TEST(Derivatives, OutsideTheDomainDbs2vlsReportsAndZero) {
  std::mt19937_64 random(17);
  const RandomSurface s({3, 3}, 10, 10, random);
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double x1 = s.xknot.back(), y0 = s.yknot.front();
  struct Point {
    double X, Y;
  };
  for (const Point p : {Point{std::nextafter(x1, HUGE_VAL), y0}, Point{-50.0, y0},
                        Point{0.0, std::nextafter(y0, -HUGE_VAL)}, Point{-50.0, 90.0},
                        Point{NaN, y0}, Point{0.0, NaN}}) {
    ValueAndGradient g{1.0, 1.0, 1.0};
    const Captured got = capture([&] { g = gradient(s, p.X, p.Y); });
    const Captured expected = capture([&] { value(s, p.X, p.Y); });
    EXPECT_EQ(got.lines, expected.lines) << p.X << ", " << p.Y;
    EXPECT_FALSE(got.lines.empty()) << p.X << ", " << p.Y;
    EXPECT_EQ(got.status, std::nullopt);
    EXPECT_EQ(g.value, 0.0);
    EXPECT_EQ(g.dx, 0.0);
    EXPECT_EQ(g.dy, 0.0);
  }
}

TEST(Derivatives, BadArgumentsEndTheRunWithDbs2vlsReports) {
  std::mt19937_64 random(19);
  const RandomSurface s({3, 3}, 10, 10, random);
  struct Case {
    int kx, ky, nx, ny;
  };
  for (const Case c : {Case{0, -1, 10, 10}, Case{3, 3, 2, 2}, Case{40, 1, 30, 10}}) {
    SearchHint hint;
    const Captured got = capture([&] {
      value_and_gradient(0.0, 38.0, c.kx, c.ky, s.xknot, s.yknot, c.nx, c.ny, s.coef, hint);
    });
    const Captured expected =
        capture([&] { DBS2VL(0.0, 38.0, c.kx, c.ky, s.xknot, s.yknot, c.nx, c.ny, s.coef, hint); });
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.lines, expected.lines);
  }
}

// The batch gives the one-point answers bit for bit, the reports of the
// points outside in the order of the points.
TEST(Derivatives, BatchMatchesOnePointEvaluation) {
  for (const Orders k : {Orders{3, 3}, Orders{4, 2}}) {
    std::mt19937_64 random(23);
    const RandomSurface s(k, 30, 20, random);
    std::vector<double> x, y;
    for (auto [X, Y] : probe_points(s, random)) {
      x.push_back(X);
      y.push_back(Y);
    }
    x.insert(x.begin() + 5, -100.0);  // outside along x, then along y
    y.insert(y.begin() + 5, 40.0);
    x.insert(x.begin() + 9, 0.0);
    y.insert(y.begin() + 9, 100.0);
    std::vector<ValueAndGradient> batch(x.size());
    SearchHint hint;
    const Captured batch_reports = capture([&] {
      values_and_gradients(x, y, batch, s.kx, s.ky, s.xknot, s.yknot, s.nx(), s.ny(), s.coef, hint);
    });
    std::vector<ValueAndGradient> one(x.size());
    const Captured one_reports = capture([&] {
      for (std::size_t i = 0; i < x.size(); ++i) one[i] = gradient(s, x[i], y[i]);
    });
    EXPECT_EQ(batch_reports.lines, one_reports.lines);
    EXPECT_EQ(batch_reports.lines.size(), 8u);  // two WARNINGs of four lines
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(batch[i].value),
                std::bit_cast<std::uint64_t>(one[i].value));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(batch[i].dx), std::bit_cast<std::uint64_t>(one[i].dx));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(batch[i].dy), std::bit_cast<std::uint64_t>(one[i].dy));
    }
  }
  std::vector<double> x(3), y(2);
  std::vector<ValueAndGradient> out(3);
  SearchHint hint;
  EXPECT_THROW(values_and_gradients(x, y, out, 3, 3, {}, {}, 3, 3, {}, hint),
               std::invalid_argument);
}

// Each vector width's lanes against the one-point value and gradient, bit for
// bit: random points, knots (where intervals meet), the domain's ends, points
// outside and NaN coordinates mixed, in a batch whose length leaves a last
// part of fewer points than the lanes; the reports the same in the same order.
TEST(Derivatives, EveryLaneWidthMatchesOnePointEvaluation) {
  std::mt19937_64 random(29);
  const RandomSurface s({3, 3}, 41, 23, random);
  std::vector<double> x, y;
  for (auto [X, Y] : probe_points(s, random)) {
    x.push_back(X);
    y.push_back(Y);
  }
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double x_end = s.xknot[static_cast<std::size_t>(s.nx())];
  for (auto [X, Y] : {std::pair{-100.0, 40.0},
                      {0.0, 100.0},
                      {NaN, 40.0},
                      {0.0, NaN},
                      {x_end, 40.0},
                      {std::nextafter(x_end, 1e9), 40.0}}) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, x.size())(random);
    x.insert(x.begin() + static_cast<std::ptrdiff_t>(at), X);
    y.insert(y.begin() + static_cast<std::ptrdiff_t>(at), Y);
  }
  while (x.size() % 8 != 5) {
    x.push_back(0.5 * (s.xknot[3] + s.xknot[4]));
    y.push_back(0.5 * (s.yknot[3] + s.yknot[4]));
  }
  const std::size_t n = x.size();
  std::vector<ValueAndGradient> one(n);
  SearchHint one_hint;
  const Captured one_reports = capture([&] {
    for (std::size_t i = 0; i < n; ++i) one[i] = gradient(s, x[i], y[i], one_hint);
  });
  ASSERT_EQ(one_reports.lines.size(), 20u);  // five WARNINGs of four lines
  for (const evaluation::Lanes lanes : evaluation::ALL_LANES) {
    if (!evaluation::supported(lanes)) continue;
    SCOPED_TRACE(static_cast<int>(lanes));
    std::vector<double> value(n), dx(n), dy(n);
    SearchHint hint;
    const Captured reports = capture([&] {
      evaluation::values_and_gradients_3x3(lanes, x, y, value, dx, dy, s.xknot, s.yknot, s.nx(),
                                           s.ny(), s.coef, hint);
    });
    EXPECT_EQ(reports.lines, one_reports.lines);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(value[i]), std::bit_cast<std::uint64_t>(one[i].value))
          << i;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(dx[i]), std::bit_cast<std::uint64_t>(one[i].dx)) << i;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(dy[i]), std::bit_cast<std::uint64_t>(one[i].dy)) << i;
    }
  }
}

}  // namespace
}  // namespace zolvek::spline
