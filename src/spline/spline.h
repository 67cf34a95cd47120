// The spline surface model: knot rule, tensor-product interpolation on a
// grid and evaluation at a point (the model value that the fit builds: model.h).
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
// same direction ended, kept in the caller's HINT, so nearby points are
// cheap; results do not depend on the order of the calls. Callers with hints
// of their own may evaluate at once from several threads.
double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
              SearchHint& HINT);

// The same value, the interval searches started afresh.
double DBS2VL(double X, double Y, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, int NXCOEF, int NYCOEF,
              std::span<const double> BSCOEF);

}  // namespace zolvek::spline
