// Without the models library every grid file is a text grid.
#include "loading/raster.h"

namespace zolvek::loading {

std::optional<grid::Grid> read_model_grid(std::string_view, int) {
  return std::nullopt;
}

std::variant<grid::Geometry, std::string> parse_geometry(std::string_view) {
  return std::string("--geometry needs the models library, which this build leaves out");
}

}  // namespace zolvek::loading
