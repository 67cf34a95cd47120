// The spline surface model: knot rule, tensor-product interpolation on a
// grid, evaluation at a point, and the build on the shared storage.
//
// Bad arguments give numerical reports on standard output (unit 6). A
// TERMINAL or FATAL report ends the run with exit status 1 after every unit
// is closed; a WARNING lets the run go on.
#pragma once

#include <span>

#include "spline/search.h"

namespace zolvek::spline {

// Not-a-knot knot sequence of order KORDER for NDATA abscissae: NDATA + KORDER knots.
void DBSNAK(int NDATA, std::span<const double> XDATA, int KORDER, std::span<double> XKNOT);

// Coefficients (NXDATA x NYDATA, leading dimension NXDATA) of the tensor-product
// spline that interpolates FDATA (leading dimension LDF) on the given knots.
void DBS2IN(int NXDATA, std::span<const double> XDATA, int NYDATA, std::span<const double> YDATA,
            std::span<const double> FDATA, int LDF, int KXORD, int KYORD,
            std::span<const double> XKNOT, std::span<const double> YKNOT, std::span<double> BSCOEF);

// Value of the spline surface at (X, Y); 0.0 with a WARNING outside the domain
// XKNOT(KXORD) <= X <= XKNOT(NXCOEF + 1), YKNOT(KYORD) <= Y <= YKNOT(NYCOEF + 1)
// (x tested first). A NaN coordinate lies outside: it gets its direction's
// WARNING and 0.0. The interval searches start where the last search in the
// same direction ended, so nearby points are cheap; results do not depend on
// the order of the calls. This form keeps that search state for the whole
// process: call it from one thread only.
double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF);

// The same value, the search state kept in the caller's HINT: callers with
// hints of their own may evaluate at once from several threads.
double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
              SearchHint& HINT);

// Builds the model of orders (KX, KY) on DATA_2D's first NX x NY values and
// axes into VALOR_2D: both knot sequences, then the coefficients.
void INTERPOL_2D(int NX, int NY, int KX, int KY);

// The same build on storage of the caller's: the grid FGRID (leading
// dimension LDF) over the axes XAXIS and YAXIS, into XKNOT (NX + KX knots),
// YKNOT (NY + KY) and XYCOEF (NX x NY, leading dimension NX).
void INTERPOL_2D(int NX, int NY, int KX, int KY, std::span<const double> XAXIS,
                 std::span<const double> YAXIS, std::span<const double> FGRID, int LDF,
                 std::span<double> XKNOT, std::span<double> YKNOT, std::span<double> XYCOEF);

}  // namespace zolvek::spline
