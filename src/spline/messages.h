// The reports of the knot rule, the fit and the evaluation: severity, code,
// routine named and text template.
#pragma once

#include "spline/reports.h"

namespace zolvek::spline::messages {

using enum Severity;

// Knot rule.
inline constexpr Message NAK_ORDER{
    TERMINAL, 1, "DBSNAK",
    "The order of the spline must be at least 2 while KORDER = %(I1) is given."};
// With NDATA = KORDER the two fills of KORDER end knots already cover all 2 * KORDER knots and no
// interior knot is placed; with fewer data they would overlap.
inline constexpr Message NAK_COUNT{
    TERMINAL, 2, "DBSNAK",
    "The number of data points must be at least as large as the order of the spline while "
    "NDATA = %(I1) and KORDER = %(I2) are given."};
// Ascending abscissae never lead here: the two vectors whose allocation may fail are sized only
// for the sort.
inline constexpr Message NAK_STORAGE{
    TERMINAL, 3, "DBSNAK",
    "The required storage cannot be allocated.  Workspace allocation was based on NDATA = %(I1)."};
inline constexpr std::string_view NAK_DUPLICATE_TEXT =
    "Points in the data point abscissas array, XDATA, must be distinct, but XDATA(%(I1)) = "
    "XDATA(%(I2)) = %(D1).";
// Comes from the ascending scan, so the pair is adjacent: XDATA = 1, 2, 2 gives I1 = 2 and I2 = 3.
inline constexpr Message NAK_DUPLICATE{FATAL, 4, "DBSNAK", NAK_DUPLICATE_TEXT};
// Comes after the sort but names positions in XDATA as passed: 3, 1, 3 gives I1 = 1 and I2 = 3.
// The routine differs from the operation DBSNAK, so a traceback follows the report.
inline constexpr Message NAK_DUPLICATE_SORTED{TERMINAL, 5, "DB2NAK", NAK_DUPLICATE_TEXT};

// Fit.
inline constexpr Message IN_X_ORDER{
    TERMINAL, 17, "DBS2IN",
    "The order of the spline in the X direction must be at least 1 while KXORD = %(I1) is given."};
inline constexpr Message IN_Y_ORDER{
    TERMINAL, 18, "DBS2IN",
    "The order of the spline in the Y direction must be at least 1 while KYORD = %(I1) is given."};
inline constexpr Message IN_X_COUNT{
    TERMINAL, 3, "DBS2IN",
    "The number of data points of the spline in the X direction must be at least as large as "
    "the order of the spline in the X direction while NXDATA = %(I1) and KXORD = %(I2) are "
    "given."};
inline constexpr Message IN_Y_COUNT{
    TERMINAL, 4, "DBS2IN",
    "The number of data points of the spline in the Y direction must be at least as large as "
    "the order of the spline in the Y direction while NYDATA = %(I1) and KYORD = %(I2) are "
    "given."};
// The orders are I1 and I2 and the data counts I3 and I4, although the text names the counts
// first; fill() matches fields by name, not by place.
inline constexpr Message IN_STORAGE{
    TERMINAL, 12, "DBS2IN",
    "The required storage cannot be allocated based on NXDATA, NYDATA, KXORD, and KYORD where "
    "NXDATA = %(I3), NYDATA = %(I4), KXORD = %(I1), and KYORD = %(I2)."};
inline constexpr Message IN_LEADING_DIMENSION{
    TERMINAL, 5, "DB22IN",
    "The leading dimension of FDATA must be at least as large as NXDATA while LDF = %(I1) and "
    "NXDATA = %(I2) are given."};
// Stricter than the knot rule: DBSNAK sorts a copy of unordered abscissae and goes on, while this
// text demands ascending values as passed.
inline constexpr Message IN_X_DATA_ORDER{
    FATAL, 6, "DBS2IN",
    "The X data values must be strictly increasing, but XDATA(%(I1)) = %(D1) and XDATA(%(I2)) = "
    "%(D2)."};
inline constexpr Message IN_Y_DATA_ORDER{
    FATAL, 7, "DBS2IN",
    "The Y data values must be strictly increasing, but YDATA(%(I1)) = %(D1) and YDATA(%(I2)) = "
    "%(D2)."};
// L1 is the letter that completes the array name: with L1 = X and I1 = 3, the first placeholders
// become XKNOT(3).
inline constexpr Message IN_MULTIPLICITY{
    FATAL, 13, "DBS2IN",
    "The knots %(L1)KNOT(%(I1)) through %(L1)KNOT(%(I2)) are all equal to %(D1).  The "
    "multiplicity of the knots must not exceed %(L2) = %(I3)."};
inline constexpr Message IN_DECREASE{
    FATAL, 14, "DBS2IN",
    "The knot %(L1)KNOT(%(I1)) = %(D1) and %(L1)KNOT(%(I2)) = %(D2).  The knots must be "
    "nondecreasing."};
inline constexpr Message IN_INTERIOR_DATUM{
    FATAL, 15, "DBS2IN",
    "The Ith smallest element (I=%(I1)) in %(L1)DATA must be in the interval "
    "(%(L1)KNOT(I),%(L1)KNOT(I+%(L2))) while %(L1)DATA(%(I1)) = %(R1), %(L1)KNOT(%(I1)) = "
    "%(R2), %(L1)KNOT(%(I2)) = %(R3) are given.  This causes the interpolation matrix to be "
    "singular."};
// Here the right end counts as inside, unlike for the interior data. NDATA stays a word in the
// printed text; I2 carries the one computed index.
inline constexpr Message IN_LAST_DATUM{
    FATAL, 16, "DBS2IN",
    "The largest element in %(L1)DATA must be greater than %(L1)KNOT(NDATA) and less than or "
    "equal to %(L1)KNOT(NDATA+%(L2)) while %(L1)DATA(NDATA) = %(R1), %(L1)KNOT(NDATA) = %(R2), "
    "%(L1)KNOT(%(I2)) = %(R3) are given.  This causes the interpolation matrix to be singular."};
// The left end has to be allowed, since DBSNAK puts the first KORDER knots exactly on the smallest
// abscissa.
inline constexpr Message IN_FIRST_DATUM{
    FATAL, 17, "DBS2IN",
    "The smallest element in %(L1)DATA must be greater than or equal to %(L1)KNOT(1) and less "
    "than %(L1)KNOT(1+%(L2)) while %(L1)DATA(1) = %(R1), %(L1)KNOT(1) = %(R2), %(L1)KNOT(%(I2)) "
    "= %(R3) are given.  This causes the interpolation matrix to be singular."};
inline constexpr Message IN_SINGULAR{
    WARNING, 1, "DBS2IN",
    "The interpolation matrix in the %(L1) direction is nearly singular, try higher precision if "
    "possible."};
// In refine(), failure means that a correction did not at least halve the backward error, such as
// 8e-16 falling only to 5e-16, or that MAX_CORRECTIONS were used up.
inline constexpr Message IN_REFINEMENT{
    WARNING, 2, "DBS2IN",
    "The interpolation matrix in the %(L1) direction is nearly singular.  Iterative refinement "
    "failed, try higher precision if possible."};

// Evaluation.
inline constexpr Message VL_X_ORDER{
    TERMINAL, 1, "DBS2VL",
    "The order of the spline in the X direction must be at least 1 while KXORD = %(I1) is given."};
inline constexpr Message VL_Y_ORDER{
    TERMINAL, 2, "DBS2VL",
    "The order of the spline in the Y direction must be at least 1 while KYORD = %(I1) is given."};
inline constexpr Message VL_STORAGE{
    TERMINAL, 15, "DBS2VL",
    "The required storage cannot be allocated based on KXORD and KYORD where KXORD = %(I1) and "
    "KYORD = %(I2)."};
inline constexpr Message VL_X_COUNT{
    TERMINAL, 3, "DB22VL",
    "The number of coefficients of the spline in the X direction must be at least as large as "
    "the order of the spline in the X direction while NXCOEF = %(I1) and KXORD = %(I2) are "
    "given."};
inline constexpr Message VL_Y_COUNT{
    TERMINAL, 4, "DB22VL",
    "The number of coefficients of the spline in the Y direction must be at least as large as "
    "the order of the spline in the Y direction while NYCOEF = %(I1) and KYORD = %(I2) are "
    "given."};
// With knots from DBSNAK this range runs from the smallest abscissa, knot KXORD, to the point just
// beyond the largest, knot NXCOEF+1.
inline constexpr Message VL_X_RANGE{
    WARNING, 1, "DBS2VL",
    "The point X = %(D1) does not satisfy XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value "
    "zero is returned in this case."};
inline constexpr Message VL_Y_RANGE{
    WARNING, 2, "DBS2VL",
    "The point Y = %(D1) does not satisfy YKNOT(KYORD) .LE. Y .LE. YKNOT(NYCOEF+1).  The value "
    "zero is returned in this case."};

}  // namespace zolvek::spline::messages
