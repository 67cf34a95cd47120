// The build of the surface model, on the shared storage or on the caller's.
#include "spline/spline.h"
#include "storage/storage.h"

namespace zolvek::spline {

void INTERPOL_2D(int NX, int NY, int KX, int KY, std::span<const double> XAXIS,
                 std::span<const double> YAXIS, std::span<const double> FGRID, int LDF,
                 std::span<double> XKNOT, std::span<double> YKNOT, std::span<double> XYCOEF) {
  // Both knot sequences must be filled before DBS2IN, which takes them as input.
  DBSNAK(NX, XAXIS, KX, XKNOT);
  DBSNAK(NY, YAXIS, KY, YKNOT);
  DBS2IN(NX, XAXIS, NY, YAXIS, FGRID, LDF, KX, KY, XKNOT, YKNOT, XYCOEF);
}

void INTERPOL_2D(int NX, int NY, int KX, int KY) {
  using storage::DATA_2D;
  using storage::first;
  using storage::VALOR_2D;
  // LDF is the capacity of the shared grid, not NX. The factors 0LL and 1LL widen the sizes before
  // the arithmetic: NX = NY = 50000 needs 2500000000 coefficients, more than a 32-bit int holds.
  INTERPOL_2D(NX, NY, KX, KY, first(DATA_2D.XAXIS, NX), first(DATA_2D.YAXIS, NY), DATA_2D.FGRID,
              storage::GRID_CAPACITY, first(VALOR_2D.XKNOT, 0LL + NX + KX),
              first(VALOR_2D.YKNOT, 0LL + NY + KY), first(VALOR_2D.XYCOEF, 1LL * NX * NY));
}

}  // namespace zolvek::spline
