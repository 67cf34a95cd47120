#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "spline/bspline.h"
#include "spline/evaluate_batch.h"
#include "spline/grids.h"
#include "spline/report_capture.h"
#include "spline/spline.h"
#include "spline/surface.h"

namespace zolvek::spline {
namespace {

using test_support::capture;
using test_support::Captured;
using test_support::Model;
using Lines = std::vector<std::string>;

constexpr double X_END = 3.975000208243816;    // right end knot of the tool's x axis
constexpr double Y_END = 43.97500005923309;    // and of its y axis
constexpr double LAST_X = 3.9750002082437277;  // last abscissa of the x axis
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The tool's model on f(x, y) = (x + 2)^2 - x y + (y - 41)^2 / 3, which
// orders 3 x 3 reproduce: its value is known everywhere in the domain.
double quadratic(double x, double y) {
  return (x + 2) * (x + 2) - x * y + (y - 41) * (y - 41) / 3;
}

const Model& tool_model() {
  static const Model model = [] {
    std::vector<double> x = test_support::tool_axis(-10.0, 560),
                        y = test_support::tool_axis(40.0, 160);
    std::vector<double> f(560 * 160);
    for (int j = 0; j < 160; ++j) {
      for (int i = 0; i < 560; ++i) f[i + 560 * j] = quadratic(x[i], y[j]);
    }
    return Model(x, y, f, 560, 3, 3);
  }();
  return model;
}

// The value and the reports of one evaluation.
struct Evaluation {
  double value;
  Captured captured;
};

Evaluation evaluate(double X, double Y) {
  double value = -1.0;
  Captured captured = capture([&] { value = tool_model()(X, Y); });
  return {value, captured};
}

TEST(Evaluation, DomainEndsAreEvaluatedWithTheirPolynomialPieces) {
  ASSERT_EQ(tool_model().xknot.back(), X_END);
  ASSERT_EQ(tool_model().yknot.back(), Y_END);
  struct Point {
    double X, Y;
  };
  for (Point p : {Point{-10.0, 40.0}, Point{X_END, Y_END}, Point{LAST_X, 41.0},
                  Point{(LAST_X + X_END) / 2, 40.0}, Point{0.0, Y_END}, Point{X_END, 40.0}}) {
    const Evaluation e = evaluate(p.X, p.Y);
    EXPECT_TRUE(e.captured.lines.empty()) << p.X << ", " << p.Y;
    EXPECT_NEAR(e.value, quadratic(p.X, p.Y), 1e-12) << p.X << ", " << p.Y;
  }
}

const std::string X_WARNING_END =
    " ***          satisfy XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value";
const std::string Y_WARNING_END =
    " ***          satisfy YKNOT(KYORD) .LE. Y .LE. YKNOT(NYCOEF+1).  The value";

TEST(Evaluation, PointsOutsideTheDomainGetTheirDirectionsWarningAndZero) {
  struct Case {
    double X, Y;
    Lines lines;
  };
  const double beyond_x = std::nextafter(X_END, HUGE_VAL);
  const double below_y = std::nextafter(40.0, -HUGE_VAL);
  const Case cases[] = {
      {beyond_x,
       41.0,
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = 3.9750002082438165 does not",
        X_WARNING_END, " ***          zero is returned in this case."}},
      {-10.5,
       41.0,
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = -10.5 does not satisfy",
        " ***          XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value zero is",
        " ***          returned in this case."}},
      {0.0,
       below_y,
       {"", " *** WARNING  ERROR 2 from DBS2VL.  The point Y = 39.99999999999999 does not",
        Y_WARNING_END, " ***          zero is returned in this case."}},
      // Outside in both directions: the x report only.
      {-20.0,
       50.0,
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = -20.0 does not satisfy",
        " ***          XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value zero is",
        " ***          returned in this case."}},
      // A NaN coordinate is outside the domain.
      {NaN,
       41.0,
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = NaN does not satisfy",
        " ***          XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value zero is",
        " ***          returned in this case."}},
      {0.0,
       NaN,
       {"", " *** WARNING  ERROR 2 from DBS2VL.  The point Y = NaN does not satisfy",
        " ***          YKNOT(KYORD) .LE. Y .LE. YKNOT(NYCOEF+1).  The value zero is",
        " ***          returned in this case."}},
      {NaN,
       NaN,
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = NaN does not satisfy",
        " ***          XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value zero is",
        " ***          returned in this case."}},
  };
  for (const Case& c : cases) {
    const Evaluation e = evaluate(c.X, c.Y);
    EXPECT_EQ(e.value, 0.0);
    EXPECT_FALSE(e.captured.status.has_value());
    EXPECT_EQ(e.captured.lines, c.lines);
  }
  // The run goes on, and the next point is evaluated as before.
  EXPECT_NEAR(evaluate(1.0, 42.0).value, quadratic(1.0, 42.0), 1e-12);
}

TEST(Evaluation, ArgumentsAreTestedOrdersFirst) {
  const Model& m = tool_model();
  auto run = [&](int kx, int ky, int nx, int ny) {
    return capture([&] { DBS2VL(0.0, 41.0, kx, ky, m.xknot, m.yknot, nx, ny, m.coef); });
  };
  Captured captured = run(0, -1, 0, 0);
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** TERMINAL ERROR 1 from DBS2VL.  The order of the spline in the X direction",
             " ***          must be at least 1 while KXORD = 0 is given.", "",
             " *** TERMINAL ERROR 2 from DBS2VL.  The order of the spline in the Y direction",
             " ***          must be at least 1 while KYORD = -1 is given."}));

  captured = run(3, 3, 2, 2);
  EXPECT_EQ(captured.status, 1);
  const Lines traceback_x{"     Here is a traceback of subprogram calls in reverse order:",
                          "     Routine name      Error type  Error code",
                          "     ------------      ----------  ----------",
                          "     DB22VL                     5           3",
                          "     DBS2VL                     0           0",
                          "     USER                       0           0"};
  Lines expected{"", " *** TERMINAL ERROR 3 from DB22VL.  The number of coefficients of the spline",
                 " ***          in the X direction must be at least as large as the order of the",
                 " ***          spline in the X direction while NXCOEF = 2 and KXORD = 3 are",
                 " ***          given."};
  expected.insert(expected.end(), traceback_x.begin(), traceback_x.end());
  ASSERT_EQ(captured.lines.size(), 2 * expected.size());
  EXPECT_EQ(Lines(captured.lines.begin(), captured.lines.begin() + expected.size()), expected);
  EXPECT_EQ(captured.lines[expected.size() + 1],
            " *** TERMINAL ERROR 4 from DB22VL.  The number of coefficients of the spline");
  EXPECT_EQ(captured.lines.back(), "     USER                       0           0");
  EXPECT_EQ(captured.lines[captured.lines.size() - 3],
            "     DB22VL                     5           4");

  // Large orders take their working storage for the call: still tested the same way.
  captured = run(40, 1, 30, 160);
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines[1],
            " *** TERMINAL ERROR 3 from DB22VL.  The number of coefficients of the spline");
}

TEST(Evaluation, ResultsDoNotDependOnTheOrderOfEvaluation) {
  const Model& m = tool_model();
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> px(-10.0, X_END), py(40.0, Y_END);
  std::vector<std::pair<double, double>> points;
  for (int n = 0; n < 3000; ++n) points.emplace_back(px(random), py(random));
  for (int n = 0; n < 500; ++n)
    points.emplace_back(-10.0 + n * 0.0001, 40.0 + n * 0.00007);  // a path
  points.emplace_back(X_END, Y_END);
  points.emplace_back(-10.0, 40.0);

  std::vector<double> first;
  for (auto [X, Y] : points) first.push_back(m(X, Y));
  std::vector<std::size_t> order(points.size());
  for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 0) std::reverse(order.begin(), order.end());
    if (pass == 1) std::shuffle(order.begin(), order.end(), random);
    if (pass == 2)
      std::sort(order.begin(), order.end(), [&](auto a, auto b) { return points[a] < points[b]; });
    for (std::size_t n : order) {
      ASSERT_EQ(m(points[n].first, points[n].second), first[n])
          << "pass " << pass << ", point " << n;
    }
  }
  for (std::size_t n = 0; n < points.size(); ++n) {
    ASSERT_NEAR(first[n], quadratic(points[n].first, points[n].second), 1e-12);
  }
}

}  // namespace
}  // namespace zolvek::spline

namespace zolvek::spline {
namespace {

// The value of a univariate spline by de Boor's algorithm in its plain form:
// the interval by a scan from the left, then the triangular scheme.
double plain_value(const double* t, const double* c, int n, int k, double z) {
  int i = k - 1;  // counted from 0
  while (i + 1 < n && t[i + 1] <= z) ++i;
  std::vector<double> a(c + i - k + 1, c + i + 1), dl(k), dr(k);
  for (int j = 1; j < k; ++j) {
    dl[j - 1] = z - t[i + 1 - j];
    dr[j - 1] = t[i + j] - z;
  }
  for (int j = 1; j < k; ++j) {
    for (int r = 1; r <= k - j; ++r) {
      const double left = dl[k - j - r], right = dr[r - 1];
      a[r - 1] = (a[r] * left + a[r - 1] * right) / (left + right);
    }
  }
  return a[0];
}

// A surface of orders kx x ky on knots of the knot rule (given ones for
// order 1, which the rule refuses) with random coefficients.
struct Surface {
  int kx, ky, nx, ny;
  std::vector<double> xknot, yknot, coef;

  Surface(int kx_order, int ky_order, std::mt19937_64& random)
      : kx(kx_order),
        ky(ky_order),
        nx(24),
        ny(19),
        xknot(knots(test_support::irregular_axis(-4.0, nx, random), kx)),
        yknot(knots(test_support::irregular_axis(10.0, ny, random), ky)),
        coef(test_support::random_grid(nx, ny, nx, random)) {}

  static std::vector<double> knots(const std::vector<double>& axis, int k) {
    const int n = static_cast<int>(axis.size());
    std::vector<double> t(n + k);
    if (k > 1) {
      DBSNAK(n, axis, k, t);
    } else {
      for (int i = 1; i < n; ++i) t[i] = (axis[i - 1] + axis[i]) / 2;
      t[0] = axis.front();
      t[n] = axis.back();
    }
    return t;
  }
  double operator()(double X, double Y) const {
    return DBS2VL(X, Y, kx, ky, xknot, yknot, nx, ny, coef);
  }

  // de Boor's algorithm along x for the columns, then along y, on the
  // coefficients c (the surface's own, or others on its knots).
  double plain_value_with(const std::vector<double>& c, double X, double Y) const {
    int ly = ky - 1;
    while (ly + 1 < ny && yknot[ly + 1] <= Y) ++ly;
    std::vector<double> w(ky);
    for (int m = 0; m < ky; ++m)
      w[m] = plain_value(xknot.data(), c.data() + nx * (ly - ky + 1 + m), nx, kx, X);
    return plain_value(yknot.data() + ly - ky + 1, w.data(), ky, ky, Y);
  }
};

// Every order pair agrees with de Boor's algorithm to within a few units of
// rounding of the sum of |coefficient x basis| (which de Boor's algorithm on
// the absolute coefficients gives, the B-splines being nonnegative); the
// rounding steps of both ways grow with the orders.
TEST(Evaluation, EveryOrderAgreesWithDeBoorsAlgorithmToRounding) {
  constexpr double EPS = std::numeric_limits<double>::epsilon();
  std::mt19937_64 random(29);
  std::vector<std::pair<int, int>> orders;
  for (int kx = 1; kx <= 11; ++kx) {
    for (int ky = 1; ky <= 11; ++ky) orders.emplace_back(kx, ky);
  }
  orders.emplace_back(17, 3);  // beyond the orders compiled one by one
  orders.emplace_back(2, 18);
  for (auto [kx, ky] : orders) {
    const Surface s(kx, ky, random);
    std::vector<double> magnitude(s.coef.size());
    for (std::size_t n = 0; n < s.coef.size(); ++n) magnitude[n] = std::fabs(s.coef[n]);
    const double x0 = s.xknot.front(), x1 = s.xknot.back();
    const double y0 = s.yknot.front(), y1 = s.yknot.back();
    std::uniform_real_distribution<double> px(x0, x1), py(y0, y1);
    std::vector<std::pair<double, double>> points{{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}};
    for (double t : s.xknot) points.emplace_back(t, py(random));  // on the knots
    for (double t : s.yknot) points.emplace_back(px(random), t);
    for (int n = 0; n < 300; ++n) points.emplace_back(px(random), py(random));
    // A path of nearby points: most share both intervals with the point before.
    for (int n = 0; n <= 400; ++n) {
      const double along = n / 400.0;
      points.emplace_back(std::min(x1, x0 + (x1 - x0) * along),
                          std::max(y0, y1 - (y1 - y0) * along * along));
    }
    for (auto [X, Y] : points) {
      const double scale = s.plain_value_with(magnitude, X, Y);
      const double difference = std::fabs(s(X, Y) - s.plain_value_with(s.coef, X, Y));
      ASSERT_LE(difference, (2 + (kx + ky) / 2) * EPS * scale)
          << "orders " << kx << " x " << ky << " at " << X << ", " << Y;
    }
  }
}

}  // namespace
}  // namespace zolvek::spline

namespace zolvek::spline {
namespace {

// The interval search finds the defined interval from any saved state, on
// knots with runs of equal values and uneven spacing, and on evenly spaced
// knots where the guess is right.
TEST(IntervalSearch, FindsTheDefinedIntervalFromAnyState) {
  struct Knots {
    std::vector<double> t;
    int lo, hi;  // order lo + 1, hi + 1 coefficients
  };
  std::vector<double> even{0, 0, 0};
  for (int i = 1; i <= 20; ++i) even.push_back(i);
  even.insert(even.end(), {20, 20});
  const Knots cases[] = {
      {{0, 0, 0, 0.5, 0.5, 0.6, 2, 7, 7.1, 7.2, 9, 9, 9, 12, 12, 12}, 2, 12},
      {even, 2, 21},
      {{0, 1, 1, 2.5, 3}, 0, 3},  // order 1: no knots beyond the range
  };
  std::mt19937_64 random(31);
  for (const Knots& c : cases) {
    const std::vector<double>& t = c.t;
    // Exactly sized, so that AddressSanitizer sees any read beyond the knots.
    const std::unique_ptr<double[]> knots(new double[t.size()]);
    std::copy(t.begin(), t.end(), knots.get());
    std::uniform_real_distribution<double> point(t.front() - 1, t.back() + 1);
    std::vector<double> points(t.begin(), t.end());
    for (int n = 0; n < 2000; ++n) points.push_back(point(random));
    bspline::Search search;
    for (int round = 0; round < 3; ++round) {
      for (double z : points) {
        int expected = c.lo;
        while (expected < c.hi && t[expected + 1] <= z) ++expected;
        if (round == 1) {
          // Any saved interval, and a guess fitted to other knots (or to none).
          const double scales[] = {0.0, 0.9, 1.3, -2.0, 1e300, HUGE_VAL, std::nan("")};
          search = {static_cast<int>(random() % 40) - 10, random() % 2 == 0, scales[random() % 7]};
        }
        ASSERT_EQ(bspline::find_interval(knots.get(), z, c.lo, c.hi, search), expected) << z;
      }
      std::shuffle(points.begin(), points.end(), random);
    }
    // A NaN gets an interval within the range, without reading beyond it.
    EXPECT_EQ(bspline::find_interval(knots.get(), std::nan(""), c.lo, c.hi, search), c.lo);
  }
}

}  // namespace
}  // namespace zolvek::spline

namespace zolvek::spline {
namespace {

using Points = std::vector<std::pair<double, double>>;

// The points where a batch path can part from the pointwise one: every knot
// of the domain and its neighbours, both ends and just beyond them, the
// middle of each interval, NaN, infinities, signed zeros; each mixed among
// random points inside, in an order that puts them in every lane.
Points edge_points(const spline::Surface& s, std::mt19937_64& random) {
  const auto tx = s.xknot(), ty = s.yknot();
  const double x0 = tx[s.kx() - 1], x1 = tx[s.nx()], y0 = ty[s.ky() - 1], y1 = ty[s.ny()];
  std::uniform_real_distribution<double> px(x0, x1), py(y0, y1);
  std::vector<double> xs{NaN, HUGE_VAL, -HUGE_VAL, 0.0, -0.0, 1e300, -1e300}, ys = xs;
  auto around = [](std::vector<double>& to, double z) {
    to.insert(to.end(), {z, std::nextafter(z, HUGE_VAL), std::nextafter(z, -HUGE_VAL)});
  };
  for (std::size_t i = 0; i + 1 < tx.size(); ++i) {
    around(xs, tx[i]);
    xs.push_back((tx[i] + tx[i + 1]) / 2);
  }
  for (std::size_t i = 0; i + 1 < ty.size(); ++i) {
    around(ys, ty[i]);
    ys.push_back((ty[i] + ty[i + 1]) / 2);
  }
  Points points;
  for (double x : xs) points.emplace_back(x, py(random));
  for (double y : ys) points.emplace_back(px(random), y);
  for (double x : {x0, x1, NaN}) {
    for (double y : {y0, y1, NaN}) points.emplace_back(x, y);
  }
  for (int n = 0; n < 3000; ++n) points.emplace_back(px(random), py(random));
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

// A batch evaluation of points into out, the hint the given one.
using BatchWay = std::function<void(const spline::Surface&, std::span<const double>,
                                    std::span<const double>, std::span<double>, SearchHint&)>;

// The ways to test: the surface's own, and for orders 3 x 3 each vector width
// that the processor has.
std::vector<std::pair<std::string, BatchWay>> batch_ways(const spline::Surface& s) {
  std::vector<std::pair<std::string, BatchWay>> ways{
      {"Surface::values", [](const spline::Surface& surface, auto x, auto y, auto out,
                             SearchHint& hint) { surface.values(x, y, out, hint); }}};
  if (s.kx() != 3 || s.ky() != 3) return ways;
  for (evaluation::Lanes lanes : evaluation::ALL_LANES) {
    if (!evaluation::supported(lanes)) continue;
    ways.emplace_back(
        std::to_string(static_cast<int>(lanes)) + " lanes",
        [lanes](const spline::Surface& surface, auto x, auto y, auto out, SearchHint& hint) {
          evaluation::values_3x3(lanes, x, y, out, surface.xknot(), surface.yknot(), surface.nx(),
                                 surface.ny(), surface.coef(), hint);
        });
  }
  return ways;
}

// Each batch way gives the pointwise values bit for bit and the same reports
// in the same order, for batches of every length up to a few vectors and
// whatever the hint held before.
void expect_batches_match_points(const spline::Surface& s, std::mt19937_64& random) {
  const Points points = edge_points(s, random);
  std::vector<double> x, y, expected;
  for (auto [X, Y] : points) {
    x.push_back(X);
    y.push_back(Y);
  }
  SearchHint point_hint;
  const Captured pointwise = capture([&] {
    for (auto [X, Y] : points) expected.push_back(s(X, Y, point_hint));
  });
  ASSERT_FALSE(pointwise.status.has_value());
  for (const auto& [way, evaluate_way] : batch_ways(s)) {
    const auto& evaluate = evaluate_way;  // a name a lambda may capture (clang 14)
    for (std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13},
                              std::size_t{64}, points.size()}) {
      std::vector<double> out(points.size(), -1.0);
      SearchHint hint{{static_cast<int>(random() % 600), true, 7.0}, {2, true, 0.0}};
      const Captured batched = capture([&] {
        for (std::size_t at = 0; at < points.size(); at += batch) {
          const std::size_t n = std::min(batch, points.size() - at);
          evaluate(s, std::span(x).subspan(at, n), std::span(y).subspan(at, n),
                   std::span(out).subspan(at, n), hint);
        }
      });
      EXPECT_EQ(batched.lines, pointwise.lines) << way << ", batches of " << batch;
      EXPECT_FALSE(batched.status.has_value());
      for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << way << ", batches of " << batch << ", point " << points[i].first << ", "
            << points[i].second;
      }
    }
  }
}

TEST(BatchEvaluation, MatchesPointwiseEvaluationOnTheToolsSurface) {
  const Model& m = tool_model();
  std::mt19937_64 random(41);
  expect_batches_match_points(spline::Surface(m.nx(), m.ny(), 3, 3, m.xknot, m.yknot, m.coef),
                              random);
}

// Uneven knots, where the guessed interval often misses, and other orders,
// which no shortcut takes.
TEST(BatchEvaluation, MatchesPointwiseEvaluationOnUnevenKnotsAndOtherOrders) {
  std::mt19937_64 random(43);
  for (auto [kx, ky] : {std::pair{3, 3}, std::pair{4, 2}, std::pair{1, 3}}) {
    const Surface u(kx, ky, random);
    expect_batches_match_points(spline::Surface(u.nx, u.ny, kx, ky, u.xknot, u.yknot, u.coef),
                                random);
  }
}

// A model whose coefficients outgrow the caches (the batch then asks for
// the blocks of later points ahead): the same values bit for bit.
TEST(BatchEvaluation, MatchesPointwiseEvaluationOnAModelLargerThanTheCaches) {
  constexpr int NX = 3000, NY = 2800;  // 67 MB of coefficients
  const auto knots = [](int n, double step) {
    std::vector<double> t(static_cast<std::size_t>(n + 3));
    for (int i = 0; i < n + 3; ++i)
      t[static_cast<std::size_t>(i)] = std::clamp(i - 2, 0, n - 2) * step;
    return t;
  };
  const std::vector<double> xknot = knots(NX, 0.01), yknot = knots(NY, 0.02);
  std::mt19937_64 random(47);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  std::vector<double> coef(static_cast<std::size_t>(NX) * NY);
  for (double& c : coef) c = value(random);
  expect_batches_match_points(spline::Surface(NX, NY, 3, 3, xknot, yknot, coef), random);
}

TEST(BatchEvaluation, SpansOfDifferentSizesAreRefused) {
  const Model& m = tool_model();
  const spline::Surface s(m.nx(), m.ny(), 3, 3, m.xknot, m.yknot, m.coef);
  std::vector<double> two(2), three(3);
  EXPECT_THROW(s.values(two, three, three), std::invalid_argument);
  EXPECT_THROW(s.values(two, two, three), std::invalid_argument);
  // The form with the calling thread's hint, once.
  std::vector<double> out(2);
  s.values(std::vector{0.0, 1.0}, std::vector{41.0, 42.0}, out);
  EXPECT_EQ(out, (std::vector{s(0.0, 41.0), s(1.0, 42.0)}));
}

}  // namespace
}  // namespace zolvek::spline
