// The build of the surface model on a grid.
#include "spline/model.h"

#include <cstddef>
#include <utility>

#include "spline/spline.h"

namespace zolvek::spline {
namespace {

std::size_t count_of(long long n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

Model INTERPOL_2D(std::shared_ptr<const grid::Grid> grid, int KX, int KY) {
  const grid::Grid& g = *grid;
  const int NX = g.NX(), NY = g.NY();
  Model model{std::move(grid),
              KX,
              KY,
              storage::Buffer<double>(count_of(0LL + NX + KX)),
              storage::Buffer<double>(count_of(0LL + NY + KY)),
              storage::Buffer<double>(g.geometry.nodes())};
  DBSNAK(NX, g.XAXIS, KX, model.XKNOT);
  DBSNAK(NY, g.YAXIS, KY, model.YKNOT);
  DBS2IN(NX, g.XAXIS, NY, g.YAXIS, g.FGRID, g.LDF(), KX, KY, model.XKNOT, model.YKNOT,
         model.XYCOEF);
  return model;
}

Model load_model(std::string_view file) {
  return INTERPOL_2D(std::make_shared<grid::Grid>(grid::load_grid(file, grid::TOOL)), grid::KX,
                     grid::KY);
}

}  // namespace zolvek::spline
