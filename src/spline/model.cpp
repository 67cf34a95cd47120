// The build of the surface model on the shared storage.
#include "spline/spline.h"
#include "storage/storage.h"

namespace zolvek::spline {

void INTERPOL_2D(int NX, int NY, int KX, int KY) {
  using storage::DATA_2D;
  using storage::first;
  using storage::VALOR_2D;
  DBSNAK(NX, first(DATA_2D.XAXIS, NX), KX, first(VALOR_2D.XKNOT, 0LL + NX + KX));
  DBSNAK(NY, first(DATA_2D.YAXIS, NY), KY, first(VALOR_2D.YKNOT, 0LL + NY + KY));
  DBS2IN(NX, first(DATA_2D.XAXIS, NX), NY, first(DATA_2D.YAXIS, NY), DATA_2D.FGRID,
         storage::GRID_CAPACITY, KX, KY, first(VALOR_2D.XKNOT, 0LL + NX + KX),
         first(VALOR_2D.YKNOT, 0LL + NY + KY), first(VALOR_2D.XYCOEF, 1LL * NX * NY));
}

}  // namespace zolvek::spline
