// The build of the surface model on the shared storage.
#include <algorithm>
#include <span>

#include "spline/spline.h"
#include "storage/storage.h"

namespace zolvek::spline {
namespace {

// The first `count` elements of a storage array; a count beyond the array's
// capacity (which the callers must not give) is kept within it.
template <typename Array>
auto used(Array& array, long long count) {
  const long long capacity = static_cast<long long>(array.size());
  return std::span(array).first(static_cast<std::size_t>(std::clamp(count, 0LL, capacity)));
}

}  // namespace

void INTERPOL_2D(int NX, int NY, int KX, int KY) {
  using storage::DATA_2D;
  using storage::VALOR_2D;
  DBSNAK(NX, used(DATA_2D.XAXIS, NX), KX, used(VALOR_2D.XKNOT, 0LL + NX + KX));
  DBSNAK(NY, used(DATA_2D.YAXIS, NY), KY, used(VALOR_2D.YKNOT, 0LL + NY + KY));
  DBS2IN(NX, used(DATA_2D.XAXIS, NX), NY, used(DATA_2D.YAXIS, NY), DATA_2D.FGRID,
         storage::GRID_CAPACITY, KX, KY, used(VALOR_2D.XKNOT, 0LL + NX + KX),
         used(VALOR_2D.YKNOT, 0LL + NY + KY), used(VALOR_2D.XYCOEF, 1LL * NX * NY));
}

}  // namespace zolvek::spline
