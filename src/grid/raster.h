// The grid of a model file as the models library reads it.
#pragma once

#include <utility>

#include "grid/grid.h"
#include "models/models.h"

namespace zolvek::grid {

// The columns of a raster that span the whole circle of longitudes (Grid's
// CIRCLE): 0 for a strip.
inline int circle_columns(const models::Raster& raster) {
  switch (raster.wrap()) {
    case models::Wrap::whole_circle:
      return raster.geometry.columns;
    case models::Wrap::repeated_column:
      return raster.geometry.columns - 1;
    case models::Wrap::none:
      break;
  }
  return 0;
}

// The grid of a raster: its geometry, its values taken over without a copy
// (holes NaN) and its cover of the longitudes. Throws std::invalid_argument
// as grid_of does.
inline Grid grid_of(models::Raster&& raster) {
  const models::Geometry& m = raster.geometry;
  const int circle = circle_columns(raster);
  return grid_of(Geometry{m.columns, m.rows, m.lat0, m.lon0, m.dlon, m.dlat},
                 std::move(raster.values), circle);
}

}  // namespace zolvek::grid
