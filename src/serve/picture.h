// The picture of a model: its values over its extent in a colour ramp, as a
// PNG file, drawn from the surface itself. The picture spans the extent
// exactly, its first row along the northern bound and its first column
// along the western one, so that a pixel's centre is a point of the model:
//   lon = lon_min + (column + 0.5) / columns * (lon_max - lon_min)
//   lat = lat_max - (row + 0.5) / rows * (lat_max - lat_min)
// Points without a value (holes, outside the window) are transparent.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serve/api.h"
#include "serve/model.h"

namespace zolvek::serve {

// The longer side of a picture in pixels; the shorter follows the extent's
// proportions in degrees (at least one pixel).
inline constexpr std::size_t PICTURE_SIDE = 800;

struct PictureSize {
  std::size_t columns;
  std::size_t rows;
};
PictureSize picture_size(const Window& window);

// The PNG picture of `surface` over its grid's extent (the extent that
// /v1/models gives).
std::string draw_picture(const ModelSurface& surface);

// The pictures of the models served, each drawn the first time it is asked
// for and kept for the server's life; safe to ask from any thread.
class Pictures {
 public:
  explicit Pictures(const std::vector<Model>& models);

  // The PNG of the model `name`, or nullptr when no model has that name.
  const std::string* png(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    ModelSurface surface;
    mutable std::once_flag drawn;
    mutable std::string png;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace zolvek::serve
