/*
 * Checks the knot sequences DBSNAK writes and the reports it ends with on unusable input. Value
 * tests go through a helper that sizes the output to point count plus order and returns it, then
 * compare doubles exactly, so a change in rounding shows up as a failure. Report tests run the
 * same routine under capture and compare the printed lines, and in most cases the exit status,
 * with literal text. Message wrapping and the positions named in it are therefore part of what is
 * pinned down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spline/grids.h"
#include "spline/report_capture.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

using test_support::capture;
using test_support::tool_axis;
using Lines = std::vector<std::string>;

constexpr double EPSILON = 0x1p-52;

// The result holds x.size() + k knots, the length the rule fills: k at each end and x.size() - k
// between them.
std::vector<double> knots(const std::vector<double>& x, int k) {
  std::vector<double> t(x.size() + k);
  DBSNAK(static_cast<int>(x.size()), x, k, t);
  return t;
}

TEST(KnotRule, ToolAxesGiveTheWorkedKnots) {
  const std::vector<double> x = knots(tool_axis(-10.0, 560), 3);
  ASSERT_EQ(x.size(), 563u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], -10.0);
  // With an odd order the inner knots are midpoints. This one lies halfway between the second and
  // third nodes, at -10 + 1.5 STEP; the digits past -9.9625 come from STEP being a widened float.
  EXPECT_EQ(x[3], -9.962499999441206);
  EXPECT_EQ(x[559], 3.937500207684934);
  for (int i = 560; i < 563; ++i) EXPECT_EQ(x[i], 3.975000208243816);

  const std::vector<double> y = knots(tool_axis(40.0, 160), 3);
  ASSERT_EQ(y.size(), 163u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(y[i], 40.0);
  EXPECT_EQ(y[3], 40.03750000055879);
  EXPECT_EQ(y[159], 43.93750005867332);
  for (int i = 160; i < 163; ++i) EXPECT_EQ(y[i], 43.97500005923309);
}

TEST(KnotRule, SequencesOfEachOrder) {
  const std::vector<double> x{1, 2, 4, 7, 11, 16, 22};
  // Built with the same expression as the expected end knot, because the comparison below allows
  // no tolerance.
  const double e = 22.0 * (1.0 + 100.0 * EPSILON);
  struct Case {
    int order;
    std::vector<double> knots;
  };
  // Even orders take abscissae as inner knots, odd orders take midpoints of neighbours. Order 4
  // starts at 4, the third point; order 5 starts at (4 + 7) / 2 = 5.5. Order 7 equals the number
  // of points, so no inner knot remains.
  const Case cases[] = {
      {2, {1, 1, 2, 4, 7, 11, 16, e, e}},
      {3, {1, 1, 1, 3, 5.5, 9, 13.5, e, e, e}},
      {4, {1, 1, 1, 1, 4, 7, 11, e, e, e, e}},
      {5, {1, 1, 1, 1, 1, 5.5, 9, e, e, e, e, e}},
      {7, {1, 1, 1, 1, 1, 1, 1, e, e, e, e, e, e, e}},
  };
  for (const Case& c : cases) EXPECT_EQ(knots(x, c.order), c.knots) << "order " << c.order;
}

TEST(KnotRule, RightEndLiesJustBeyondTheLastAbscissa) {
  EXPECT_EQ(knots({1.0, 2.5}, 2).back(), 2.5 * (1.0 + 100.0 * EPSILON));
  // A negative end moves towards zero; a zero end becomes 100 epsilon.
  const std::vector<double> negative = knots({-5.0, -3.0, -2.0}, 2);
  // Scaling -2 by 1 + 100 epsilon would move the end left of the last point, so the factor here is
  // 1 - 100 epsilon, which gives -2 + 4.44e-14.
  EXPECT_EQ(negative[3], -1.9999999999999556);
  EXPECT_EQ(negative[4], -1.9999999999999556);
  EXPECT_GT(negative[4], -2.0);
  const std::vector<double> zero = knots({-3.0, -1.5, 0.0}, 3);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(zero[i], 2.220446049250313e-14);
}

TEST(KnotRule, SortsAbscissaeGivenInAnyOrder) {
  const std::vector<double> sorted{1, 2, 3, 4, 5, 6};
  // The last sequence falls only at its final pair, so disorder has to be noticed right up to the
  // end.
  for (const std::vector<double>& shuffled :
       {std::vector<double>{3, 1, 2, 6, 5, 4}, std::vector<double>{6, 5, 4, 3, 2, 1},
        std::vector<double>{1, 2, 3, 4, 6, 5}}) {
    for (int k : {2, 3, 4}) EXPECT_EQ(knots(shuffled, k), knots(sorted, k)) << "order " << k;
  }
}

TEST(KnotRule, LargestOrderFillsTheKnotStorage) {
  const std::vector<double> axis = tool_axis(-10.0, 560);
  const std::vector<double> x = knots(axis, 11);
  ASSERT_EQ(x.size(), 571u);
  EXPECT_EQ(x[10], -10.0);
  // Order 11 skips five points at the left: the first inner knot is the midpoint of the sixth and
  // seventh.
  EXPECT_EQ(x[11], (axis[5] + axis[6]) * 0.5);
  EXPECT_EQ(x[559], (axis[553] + axis[554]) * 0.5);
  for (int i = 560; i < 571; ++i) EXPECT_EQ(x[i], 3.975000208243816);
}

// Takes n apart from x.size() so that a test can pass counts that don't match the data. The status
// stays empty if the call returns without ending the run.
Lines reports_of_knot_rule(std::vector<double> x, int n, int k, std::optional<int>* status) {
  std::vector<double> t(64, 0.0);
  // n + k is -1 for the invalid pair (-1, 0); unclamped, it would convert to a huge unsigned
  // length. Valid calls must keep n + k within the 64 entries.
  auto captured = capture([&] { DBSNAK(n, x, k, std::span(t).first(std::max(n + k, 0))); });
  *status = captured.status;
  EXPECT_TRUE(captured.ended_with_crlf);
  return captured.lines;
}

TEST(KnotRuleReports, EqualNeighboursBeforeSortingAreFatal) {
  std::optional<int> status;
  EXPECT_EQ(
      reports_of_knot_rule({1, 2, 2, 3}, 4, 2, &status),
      (Lines{"", " *** FATAL    ERROR 4 from DBSNAK.  Points in the data point abscissas array,",
             " ***          XDATA, must be distinct, but XDATA(2) = XDATA(3) = 2.0."}));
  EXPECT_EQ(status, 1);
}

// In {3, 1, 1} the equal values are already neighbours, but the drop from 3 to 1 comes before
// them, and the report expected is DB2NAK's code 5 rather than DBSNAK's code 4.
TEST(KnotRuleReports, EqualValuesAfterSortingAreTerminalFromTheInnerStep) {
  const Lines traceback{
      "     Here is a traceback of subprogram calls in reverse order:",
      "     Routine name      Error type  Error code",
      "     ------------      ----------  ----------",
      "     DB2NAK                     5           5",
      "     DBSNAK                     0           0",
      "     USER                       0           0",
  };
  std::optional<int> status;
  Lines expected{"",
                 " *** TERMINAL ERROR 5 from DB2NAK.  Points in the data point abscissas array,",
                 " ***          XDATA, must be distinct, but XDATA(2) = XDATA(3) = 1.0."};
  expected.insert(expected.end(), traceback.begin(), traceback.end());
  EXPECT_EQ(reports_of_knot_rule({3, 1, 1}, 3, 2, &status), expected);
  EXPECT_EQ(status, 1);

  // The positions are those in XDATA, in their original order.
  expected[2] = " ***          XDATA, must be distinct, but XDATA(1) = XDATA(4) = 2.5.";
  EXPECT_EQ(reports_of_knot_rule({2.5, 1, 3, 2.5}, 4, 2, &status), expected);
}

TEST(KnotRuleReports, OrderAndCountAreBothTested) {
  const Lines order{
      "", " *** TERMINAL ERROR 1 from DBSNAK.  The order of the spline must be at least 2",
      " ***          while KORDER = 1 is given."};
  const Lines count{
      "", " *** TERMINAL ERROR 2 from DBSNAK.  The number of data points must be at least",
      " ***          as large as the order of the spline while NDATA = 2 and KORDER =",
      " ***          3 are given."};
  std::optional<int> status;
  EXPECT_EQ(reports_of_knot_rule({1, 2, 3}, 3, 1, &status), order);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(reports_of_knot_rule({1, 2, 3}, 2, 3, &status), count);
  EXPECT_EQ(status, 1);

  Lines both = reports_of_knot_rule({}, -1, 0, &status);
  EXPECT_EQ(status, 1);
  // Three lines for the order report and four for the count report, each starting with a blank
  // one. The assertion also guards the indexing below.
  ASSERT_EQ(both.size(), 7u);
  EXPECT_EQ(both[1],
            " *** TERMINAL ERROR 1 from DBSNAK.  The order of the spline must be at least 2");
  EXPECT_EQ(both[4],
            " *** TERMINAL ERROR 2 from DBSNAK.  The number of data points must be at least");
  // -1 is one character longer than the 2 used above, which pushes the equals sign onto the next
  // line.
  EXPECT_EQ(both[5],
            " ***          as large as the order of the spline while NDATA = -1 and KORDER");
}

}  // namespace
}  // namespace zolvek::spline
