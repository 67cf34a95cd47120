// The one conversion from a model file's raster to a grid, and the model
// files' reading with its refusals as failure lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "grid/grid.h"

namespace zolvek::loading {

// The grid of the model file at `file` (band `band`, 0: the only one), or
// nothing when the file is a text grid. A refusal ends the run with its
// failure line on grid::GRID_UNIT.
std::optional<grid::Grid> read_model_grid(std::string_view file, int band);

// COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON]: the geometry of a text grid, or the
// message saying what is wrong with the text.
std::variant<grid::Geometry, std::string> parse_geometry(std::string_view text);

}  // namespace zolvek::loading
