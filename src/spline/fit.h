// The fit as DBS2IN runs it, for callers whose data rows are not stored as
// DBS2IN reads them (a model with holes, a global model padded beyond its
// seam), and the placement of its collocation rows.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace zolvek::spline {

// The data of the fit: row j (NXDATA values along x) at data + LDF j; or,
// when `fill` is set, rows made by it: fill(first, count, out) writes rows
// first .. first + count - 1 into out, leading dimension NXDATA. fill may
// be called from several threads at once, for different rows.
struct DataRows {
  const double* data = nullptr;
  int LDF = 0;
  std::function<void(int first, int count, double* out)> fill;
};

// DBS2IN with its tests and reports on the rows given, the right-hand sides
// of each direction solved in blocks on up to `threads` threads. The
// coefficients do not depend on the thread count, bit for bit.
void fit_rows(int NXDATA, std::span<const double> XDATA, int NYDATA, std::span<const double> YDATA,
              const DataRows& rows, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, std::span<double> BSCOEF, int threads);

// The B-splines that do not vanish at an abscissa: coefficients first ..
// first + count - 1 (counted from 0).
struct Support {
  int first = 0;
  int count = 0;
};

// The support of each abscissa z[i] in collocation row i of the fit: those
// of its k B-splines whose value there is not zero (on the knot rule's
// knots for z, at most k).
std::vector<Support> collocation_support(int n, const double* z, int k, const double* t);

}  // namespace zolvek::spline
