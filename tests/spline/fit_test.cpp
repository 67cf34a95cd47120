/*
 * Checks the tensor-product spline fit from two sides: the reports it prints for bad or difficult
 * arguments, and the surface it finds for good ones. Report tests start from a valid call, spoil
 * an argument or two, run it under capture, and compare the exit status and the printed text.
 * Surface tests fit data with a known answer and evaluate the result between the nodes as well as
 * on them. Fatal and terminal reports come with status 1, while warnings leave the status empty
 * and the coefficients usable. Random data come from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "spline/grids.h"
#include "spline/report_capture.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

using test_support::capture;
using test_support::Captured;
using test_support::Model;
using Lines = std::vector<std::string>;

// A fit call whose arguments a test bends one at a time: 5 x 4 data on the
// abscissae 0..4 and 0..3, orders 3 x 2, the knot rule's sequences.
struct FitCall {
  // A change here must keep the sizes in step: an axis has as many values as its count, and a knot
  // sequence has count plus order values, 5 + 3 = 8 along x and 4 + 2 = 6 along y.
  int nx = 5, ny = 4, ldf = 5, kx = 3, ky = 2;
  std::vector<double> x{0, 1, 2, 3, 4}, y{0, 1, 2, 3};
  // The data and the coefficients need 5 x 4 = 20 values. The spare room lets a test change a
  // count or an order without resizing them.
  std::vector<double> f = std::vector<double>(64, 1.0);
  // The end knots are repeated as often as the order. The right end lies 100 units of 2^-52,
  // relatively, beyond the last abscissa 4, which prints as 4.000000000000089. The inner knots 1.5
  // and 2.5 are midpoints of neighbouring abscissae.
  std::vector<double> xknot{
      0, 0, 0, 1.5, 2.5, 4 * (1 + 0x1p-52 * 100), 4 * (1 + 0x1p-52 * 100), 4 * (1 + 0x1p-52 * 100)};
  std::vector<double> yknot{0, 0, 1, 2, 3 * (1 + 0x1p-52 * 100), 3 * (1 + 0x1p-52 * 100)};
  std::vector<double> coef = std::vector<double>(64, 0.0);

  // The call writes into this object's coef, so a test can look at the coefficients after the run.
  // The members are passed as they stand at that moment, which is why tests bend them first.
  Captured run() {
    return capture([&] { DBS2IN(nx, x, ny, y, f, ldf, kx, ky, xknot, yknot, coef); });
  }
};

// The first line of each report in the captured lines.
Lines first_lines(const Captured& captured) {
  Lines heads;
  // A report opens with an empty line, so the line after an empty one is its head. Tracebacks have
  // no empty line before them and add no head. Writing the bound as i + 1 < size keeps the
  // unsigned arithmetic from wrapping when nothing was printed.
  for (std::size_t i = 0; i + 1 < captured.lines.size(); ++i) {
    if (captured.lines[i].empty()) heads.push_back(captured.lines[i + 1]);
  }
  return heads;
}

TEST(FitReports, TheKnotRuleSequencesPass) {
  FitCall call;
  const Captured captured = call.run();
  EXPECT_FALSE(captured.status.has_value());
  EXPECT_TRUE(captured.lines.empty());
  // The data are constant 1, and B-splines sum to one, so the coefficients must be 1 too, up to
  // rounding in the solve.
  EXPECT_NEAR(call.coef[0], 1.0, 1e-15);
}

TEST(FitReports, OrdersAreTestedBeforeCounts) {
  FitCall both_orders;
  both_orders.kx = 0;
  both_orders.ky = -2;
  both_orders.ny = -5;  // not tested once an order fails
  Captured captured = both_orders.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines,
            (Lines{"", " *** TERMINAL ERROR 17 from DBS2IN.  The order of the spline in the X",
                   " ***          direction must be at least 1 while KXORD = 0 is given.", "",
                   " *** TERMINAL ERROR 18 from DBS2IN.  The order of the spline in the Y",
                   " ***          direction must be at least 1 while KYORD = -2 is given."}));

  // Here the orders 3 and 2 are valid, but 2 < 3 along x and 1 < 2 along y. Both directions are
  // reported before the run ends, as with the orders above.
  FitCall both_counts;
  both_counts.nx = 2;
  both_counts.ny = 1;
  captured = both_counts.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      first_lines(captured),
      (Lines{" *** TERMINAL ERROR 3 from DBS2IN.  The number of data points of the spline in",
             " *** TERMINAL ERROR 4 from DBS2IN.  The number of data points of the spline in"}));
  EXPECT_EQ(captured.lines[2],
            " ***          the X direction must be at least as large as the order of the");
}

TEST(FitReports, ShortLeadingDimensionIsTerminalFromTheInnerStep) {
  FitCall call;
  // One less than nx = 5, while orders and counts stay valid, so the call gets past those tests
  // and into DB22IN. A report from this inner routine carries a traceback, unlike those issued by
  // DBS2IN itself.
  call.ldf = 4;
  const Captured captured = call.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** TERMINAL ERROR 5 from DB22IN.  The leading dimension of FDATA must be at",
             " ***          least as large as NXDATA while LDF = 4 and NXDATA = 5 are given.",
             "     Here is a traceback of subprogram calls in reverse order:",
             "     Routine name      Error type  Error code",
             "     ------------      ----------  ----------",
             "     DB22IN                     5           5",
             "     DBS2IN                     0           0",
             "     USER                       0           0"}));
}

TEST(FitReports, DataMustBeStrictlyIncreasing) {
  FitCall x_only;
  // The message counts from 1: XDATA(2) is x[1] = 3 and XDATA(3) is x[2] = 2. The first pair that
  // fails to increase is the one named.
  x_only.x = {0, 3, 2, 3, 4};
  Captured captured = x_only.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines,
            (Lines{"", " *** FATAL    ERROR 6 from DBS2IN.  The X data values must be strictly",
                   " ***          increasing, but XDATA(2) = 3.0 and XDATA(3) = 2.0."}));

  // Only the last FATAL report of the call is printed; NaN is not increasing either.
  FitCall both = x_only;
  // The pair 1, NaN must fail although NaN is not smaller than 1: a test written as "next <=
  // previous" would let it through, since comparisons with NaN are false.
  both.y = {0, 1, std::nan(""), 3};
  captured = both.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(first_lines(captured),
            Lines{" *** FATAL    ERROR 7 from DBS2IN.  The Y data values must be strictly"});
  EXPECT_EQ(captured.lines[2], " ***          increasing, but YDATA(2) = 1.0 and YDATA(3) = NaN.");
}

TEST(FitReports, KnotRuleSortsWhereTheFitRejects) {
  FitCall call;
  call.x = {0, 1, 3, 2, 4};
  DBSNAK(5, call.x, 3, call.xknot);  // sorted: the same knots as for 0..4
  // Exact equality is meant: sorting gives the same abscissae, hence the same arithmetic. With the
  // knots valid, the order of the data is the one thing left for the fit to reject.
  EXPECT_EQ(call.xknot, FitCall{}.xknot);
  const Captured captured = call.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(first_lines(captured),
            Lines{" *** FATAL    ERROR 6 from DBS2IN.  The X data values must be strictly"});
  EXPECT_EQ(captured.lines[2], " ***          increasing, but XDATA(3) = 3.0 and XDATA(4) = 2.0.");
}

TEST(FitReports, KnotTestsFindTheFirstProblemOfADirection) {
  // The right end knot just beyond 4. Cases that use it keep the upper end valid, so that the
  // problem they plant is the one reported.
  const double e = FitCall{}.xknot.back();
  struct Case {
    std::vector<double> xknot;
    std::string head;    // the first line of the report
    std::string second;  // its second line
  };
  // The data stay 0..4 with order 3. In the ERROR 15 case the second datum, 1, must lie strictly
  // between XKNOT(2) = 0 and XKNOT(5) = 1.0, and it sits on the upper bound. In the ERROR 16 case
  // the last datum 4 exceeds the last knot 3.5, while in the ERROR 17 case the first datum 0 lies
  // below the first knot 0.5.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, e, e, e},  // the run is named to its last knot
       " *** FATAL    ERROR 13 from DBS2IN.  The knots XKNOT(1) through XKNOT(5) are",
       " ***          all equal to 0.0.  The multiplicity of the knots must not exceed"},
      {{0, 0, 0, 1.5, e, e, e, e},
       " *** FATAL    ERROR 13 from DBS2IN.  The knots XKNOT(5) through XKNOT(8) are",
       " ***          all equal to 4.000000000000089.  The multiplicity of the knots"},
      {{0, 0, 0, 2.5, 1.5, e, e, e},
       " *** FATAL    ERROR 14 from DBS2IN.  The knot XKNOT(4) = 2.5 and XKNOT(5) =",
       " ***          1.5.  The knots must be nondecreasing."},
      {{0.5, 0.5, 0.5, 1.5, 2.5, e, e, e},
       " *** FATAL    ERROR 17 from DBS2IN.  The smallest element in XDATA must be",
       " ***          greater than or equal to XKNOT(1) and less than XKNOT(1+KXORD)"},
      {{0, 0, 0, 0.5, 1.0, e, e, e},
       " *** FATAL    ERROR 15 from DBS2IN.  The Ith smallest element (I=2) in XDATA",
       " ***          must be in the interval (XKNOT(I),XKNOT(I+KXORD)) while XDATA(2)"},
      {{0, 0, 0, 1.5, 2.5, 3.5, 3.5, 3.5},
       " *** FATAL    ERROR 16 from DBS2IN.  The largest element in XDATA must be",
       " ***          greater than XKNOT(NDATA) and less than or equal to"},
  };
  for (const Case& c : cases) {
    FitCall call;
    call.xknot = c.xknot;
    const Captured captured = call.run();
    EXPECT_EQ(captured.status, 1);
    // Stops this test before the third line is read if the report is shorter than expected.
    ASSERT_GE(captured.lines.size(), 3u);
    EXPECT_EQ(first_lines(captured), Lines{c.head});
    EXPECT_EQ(captured.lines[2], c.second);
  }
}

TEST(FitReports, ReportShowsTheValuesOfTheViolation) {
  FitCall call;
  // With NDATA = 5 and KXORD = 3, the report must quote XKNOT(5) = 2.5 and XKNOT(8) = 3.5 beside
  // the last datum 4.0.
  call.xknot = {0, 0, 0, 1.5, 2.5, 3.5, 3.5, 3.5};
  EXPECT_EQ(call.run().lines,
            (Lines{"", " *** FATAL    ERROR 16 from DBS2IN.  The largest element in XDATA must be",
                   " ***          greater than XKNOT(NDATA) and less than or equal to",
                   " ***          XKNOT(NDATA+KXORD) while XDATA(NDATA) = 4.0, XKNOT(NDATA) = 2.5,",
                   " ***          XKNOT(8) = 3.5 are given.  This causes the interpolation matrix",
                   " ***          to be singular."}));
}

TEST(FitReports, BothDirectionsAreTestedAndOnlyTheYReportIsPrinted) {
  FitCall call;
  // The x knots fall from 2.5 to 1.5, which alone would give ERROR 14. The y sequence below has 4
  // + 3 = 7 knots, four of them zero where order 3 allows three; its later FATAL report replaces
  // the one for x.
  call.xknot = {0, 0, 0, 2.5, 1.5, 4, 4, 4};
  call.ky = 3;
  call.yknot = {0, 0, 0, 0, 3, 3, 3};
  const Captured captured = call.run();
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** FATAL    ERROR 13 from DBS2IN.  The knots YKNOT(1) through YKNOT(4) are",
             " ***          all equal to 0.0.  The multiplicity of the knots must not exceed",
             " ***          KYORD = 3."}));
}

// Order 2 on knots 0, 0, 1, 2, 2 with a datum at `near` just above 0: the
// collocation matrix has the rows (1, 0, 0), (1 - near, near, 0), (0, 0, 1).
FitCall nearly_singular(double near) {
  // near must be positive and below 2: otherwise the data would not increase strictly, and the fit
  // would stop before it reached the matrix. Both directions share the same axis and knots, so
  // both matrices are nearly singular.
  FitCall call;
  call.nx = call.ny = 3;
  call.ldf = 3;
  call.kx = call.ky = 2;
  call.x = call.y = {0, near, 2};
  call.xknot = call.yknot = {0, 0, 1, 2, 2};
  call.f = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  return call;
}

TEST(FitReports, NearlySingularMatricesWarnAndTheFitGoesOn) {
  // In double precision 1 - 1e-17 rounds to 1, so the second row becomes (1, near, 0). Eliminating
  // the first row leaves the pivot near, and along x the first data column gives (2 - 1) / 1e-17,
  // about 1e17: huge but finite.
  FitCall call = nearly_singular(1e-17);
  Captured captured = call.run();
  EXPECT_FALSE(captured.status.has_value());
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** WARNING  ERROR 1 from DBS2IN.  The interpolation matrix in the X",
             " ***          direction is nearly singular, try higher precision if possible.", "",
             " *** WARNING  ERROR 1 from DBS2IN.  The interpolation matrix in the Y",
             " ***          direction is nearly singular, try higher precision if possible."}));
  EXPECT_EQ(call.coef[0], 1.0);  // the datum at (0, 0) stands

  // So near that the solution overflows: the refinement fails as well.
  call = nearly_singular(1e-320);
  captured = call.run();
  EXPECT_FALSE(captured.status.has_value());
  // The x direction is finished, refinement included, before y begins, which fixes the order of
  // the four reports.
  EXPECT_EQ(first_lines(captured),
            (Lines{" *** WARNING  ERROR 1 from DBS2IN.  The interpolation matrix in the X",
                   " *** WARNING  ERROR 2 from DBS2IN.  The interpolation matrix in the X",
                   " *** WARNING  ERROR 1 from DBS2IN.  The interpolation matrix in the Y",
                   " *** WARNING  ERROR 2 from DBS2IN.  The interpolation matrix in the Y"}));
  EXPECT_EQ(captured.lines[5],
            " ***          direction is nearly singular.  Iterative refinement failed, try");
}

// ---- The surface found ----

TEST(FitSurface, InterpolatesEveryNodeOfARandomToolGrid) {
  std::mt19937_64 random(3);
  // Data and coefficients are then laid out with different strides: a fit that confused ld with
  // the count 560 would read the wrong values from the second column on.
  const int ld = 600;  // a leading dimension beyond the count
  const std::vector<double> f = test_support::random_grid(560, 160, ld, random);
  const Model s(test_support::tool_axis(-10.0, 560), test_support::tool_axis(40.0, 160), f, ld, 3,
                3);
  double worst = 0.0;
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i)
      worst = std::max(worst, std::fabs(s(s.x[i], s.y[j]) - f[i + ld * j]));
  }
  EXPECT_LE(worst, 4e-15);
}

// p(x, y) = sum of c(a, b) x^a y^b for a < kx, b < ky, about the centre (x0, y0).
struct Polynomial {
  int kx, ky;
  double x0, y0;
  std::vector<double> c;
  // Nested Horner form: the inner loop sums one row of powers of x, the outer one combines the
  // rows by powers of y. For kx = ky = 2 with dx = x - x0 and dy = y - y0 it gives (c[3] dx +
  // c[2]) dy + c[1] dx + c[0]. Measuring from the centre of the domain keeps the powers small.
  double operator()(double x, double y) const {
    double value = 0.0;
    for (int b = ky - 1; b >= 0; --b) {
      double row = 0.0;
      for (int a = kx - 1; a >= 0; --a) row = row * (x - x0) + c[a + kx * b];
      value = value * (y - y0) + row;
    }
    return value;
  }
};

// Splines of order k contain the polynomials of degree below k, so interpolating such a polynomial
// must return it between the nodes too, not just at them.
TEST(FitSurface, ReproducesPolynomialsOfTheOrders) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  struct Case {
    int kx, ky;
    std::vector<double> x, y;
  };
  const Case cases[] = {
      {3, 3, test_support::tool_axis(-10.0, 560), test_support::tool_axis(40.0, 160)},
      {2, 3, test_support::irregular_axis(-3.0, 17, random),
       test_support::irregular_axis(1.0, 9, random)},
      {4, 4, test_support::irregular_axis(0.0, 23, random),
       test_support::irregular_axis(-5.0, 11, random)},
      {5, 2, test_support::irregular_axis(2.0, 12, random),
       test_support::irregular_axis(0.0, 6, random)},
      {17, 3, test_support::irregular_axis(0.0, 20, random),
       test_support::irregular_axis(0.0, 5, random)},
  };
  for (const Case& c : cases) {
    const int nx = static_cast<int>(c.x.size());
    const int ny = static_cast<int>(c.y.size());
    // Degree kx - 1 along x (at most 3 for the order 17), ky - 1 along y.
    Polynomial p{std::min(c.kx, 4),
                 c.ky,
                 (c.x.front() + c.x.back()) / 2,
                 (c.y.front() + c.y.back()) / 2,
                 {}};
    // The count follows the polynomial's own sizes, not the spline's: for orders 17 x 3 there are
    // 4 x 3 = 12 coefficients.
    for (int i = 0; i < p.kx * p.ky; ++i) p.c.push_back(coefficient(random));
    std::vector<double> f(static_cast<std::size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) f[i + nx * j] = p(c.x[i], c.y[j]);
    }
    const Model s(c.x, c.y, f, nx, c.kx, c.ky);
    // The domain ends at the last knot, slightly beyond the last abscissa. Points are drawn up to
    // there, and the corners are added by hand because a random draw would hardly hit them.
    const double x_end = s.xknot.back();
    const double y_end = s.yknot.back();
    std::uniform_real_distribution<double> px(c.x.front(), x_end), py(c.y.front(), y_end);
    double worst = 0.0;
    double scale = 0.0;
    std::vector<std::pair<double, double>> points{
        {c.x.front(), c.y.front()}, {x_end, y_end}, {c.x.back(), y_end}};
    for (int n = 0; n < 2000; ++n) points.emplace_back(px(random), py(random));
    for (auto [X, Y] : points) {
      worst = std::max(worst, std::fabs(s(X, Y) - p(X, Y)));
      // The largest value of p met at the points makes the bound below relative. That bound is
      // looser for order 17 than for the low orders.
      scale = std::max(scale, std::fabs(p(X, Y)));
    }
    EXPECT_LE(worst, (c.kx > 5 ? 1e-9 : 1e-13) * scale) << "orders " << c.kx << " x " << c.ky;
  }
}

// With order 2 the inner knots fall on the data abscissae, so the surface is a single bilinear
// piece within a grid cell, fixed by the four data at its corners.
TEST(FitSurface, OrdersTwoGiveTheBilinearInterpolantOfEachCell) {
  std::mt19937_64 random(7);
  const std::vector<double> x = test_support::irregular_axis(-2.0, 13, random);
  const std::vector<double> y = test_support::irregular_axis(5.0, 8, random);
  const std::vector<double> f = test_support::random_grid(13, 8, 13, random);
  const Model s(x, y, f, 13, 2, 2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  for (int j = 0; j + 1 < 8; ++j) {
    for (int i = 0; i + 1 < 13; ++i) {
      for (int n = 0; n < 10; ++n) {
        const double u = unit(random), v = unit(random);
        const double X = x[i] + u * (x[i + 1] - x[i]);
        const double Y = y[j] + v * (y[j + 1] - y[j]);
        // The fractions are computed again from X and Y, because rounding in forming these can
        // move them slightly away from u and v. The reference is then taken at the very point the
        // spline sees.
        const double a = (X - x[i]) / (x[i + 1] - x[i]), b = (Y - y[j]) / (y[j + 1] - y[j]);
        const double bilinear = (1 - a) * (1 - b) * f[i + 13 * j] +
                                a * (1 - b) * f[i + 1 + 13 * j] +
                                (1 - a) * b * f[i + 13 * (j + 1)] + a * b * f[i + 1 + 13 * (j + 1)];
        worst = std::max(worst, std::fabs(s(X, Y) - bilinear));
      }
    }
  }
  EXPECT_LE(worst, 1e-14);
}

TEST(FitSurface, OrderOneGivesAPiecewiseConstantSurface) {
  // Order 1 is refused by the knot rule; its knots are given: every datum
  // lies inside its own interval.
  const std::vector<double> x{0, 1, 2, 3}, y{10, 20, 30};
  const std::vector<double> xknot{0, 0.5, 1.5, 2.5, 3}, yknot{10, 15, 25, 30};
  std::vector<double> f(12);
  // Squares give twelve different values, so a coefficient picked from a wrong cell cannot match
  // by chance.
  for (int n = 0; n < 12; ++n) f[n] = n * n;
  std::vector<double> coef(12);
  Captured captured = capture([&] { DBS2IN(4, x, 3, y, f, 4, 1, 1, xknot, yknot, coef); });
  EXPECT_TRUE(captured.lines.empty());
  // With one datum inside each interval the collocation matrix is the identity, so the
  // coefficients are the data exactly, without a tolerance.
  EXPECT_EQ(coef, f);
  auto value = [&](double X, double Y) { return DBS2VL(X, Y, 1, 1, xknot, yknot, 4, 3, coef); };
  struct Point {
    double X, Y;
    int i, j;  // the cell: [xknot(i), xknot(i + 1)) x [yknot(j), yknot(j + 1))
  };
  // A point on an inner knot belongs to the cell on its right: (0.5, 15) lies in cell (1, 1) and
  // gives f[1 + 4 * 1] = 25. The right ends have no such cell and take the last one, so (3, 30)
  // gives f[3 + 4 * 2] = 121.
  for (Point p :
       {Point{0, 10, 0, 0}, Point{0.49, 14.9, 0, 0}, Point{0.5, 15, 1, 1}, Point{1.2, 24, 1, 1},
        Point{2.5, 25, 3, 2}, Point{3, 30, 3, 2}, Point{2.9, 11, 3, 0}}) {
    EXPECT_EQ(value(p.X, p.Y), f[p.i + 4 * p.j]) << p.X << ", " << p.Y;
  }
}

}  // namespace
}  // namespace zolvek::spline

namespace zolvek::spline {
namespace {

// Working storage that cannot be had is a TERMINAL report (not under
// AddressSanitizer, whose allocator ends the process on such a request).
#if !defined(__SANITIZE_ADDRESS__)
TEST(StorageReports, WorkingStorageThatCannotBeHadIsTerminal) {
  // 2^30 fits an int, but twice that does not, so sizes built from it need wider arithmetic. The
  // arrays hold 8 values, which means the storage request has to fail before any data or knots are
  // read.
  const int huge = 1 << 30;
  const std::vector<double> none(8, 0.0);
  std::vector<double> out(8);
  Captured captured =
      capture([&] { DBS2IN(huge, none, huge, none, none, huge, 3, 2, none, none, out); });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** TERMINAL ERROR 12 from DBS2IN.  The required storage cannot be allocated",
             " ***          based on NXDATA, NYDATA, KXORD, and KYORD where NXDATA =",
             " ***          1073741824, NYDATA = 1073741824, KXORD = 3, and KYORD = 2."}));

  // Evaluation sizes its working storage by the orders, so these are huge here. The coefficient
  // counts are made equal to them, because a count below its order would be an error of its own.
  captured = capture([&] { DBS2VL(0.0, 0.0, huge, huge, none, none, huge, huge, none); });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(
      captured.lines,
      (Lines{"", " *** TERMINAL ERROR 15 from DBS2VL.  The required storage cannot be allocated",
             " ***          based on KXORD and KYORD where KXORD = 1073741824 and KYORD =",
             " ***          1073741824."}));
}
#endif

}  // namespace
}  // namespace zolvek::spline
