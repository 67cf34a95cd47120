// The grid of a model file as the models library reads it.
#pragma once

#include <utility>

#include "grid/grid.h"
#include "models/models.h"

namespace zolvek::grid {

// The grid of a raster: its geometry, its values taken over without a copy
// (holes NaN) and its cover of the longitudes. Throws std::invalid_argument
// as grid_of does.
inline Grid grid_of(models::Raster&& raster) {
  const models::Geometry& m = raster.geometry;
  const Geometry g{m.columns, m.rows, m.lat0, m.lon0, m.dlon, m.dlat};
  return grid_of(g, std::move(raster.values), circle_columns(g));
}

}  // namespace zolvek::grid
