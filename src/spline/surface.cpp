// The built model's face.
#include "spline/surface.h"

#include "storage/storage.h"

namespace zolvek::spline {

Surface Surface::stored(int NX, int NY, int KX, int KY) {
  const auto& model = storage::VALOR_2D;
  return {NX,
          NY,
          KX,
          KY,
          storage::first(model.XKNOT, 0LL + NX + KX),
          storage::first(model.YKNOT, 0LL + NY + KY),
          storage::first(model.XYCOEF, 1LL * NX * NY)};
}

double Surface::operator()(double x, double y) const {
  thread_local SearchHint hint;
  return (*this)(x, y, hint);
}

}  // namespace zolvek::spline
