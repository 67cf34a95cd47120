// The example grid (zolvek-example-data), written once for the test process,
// and its values.
#pragma once

#include <filesystem>
#include <optional>

#include "loading/loading.h"
#include "serve/model.h"

#include "support/child.h"
#include "support/folder.h"

namespace zolvek::serve_test {

inline const std::filesystem::path& example_grid() {
  static const test_support::Folder folder("zolvek-serve-grid");
  static const std::filesystem::path grid = [] {
    test_support::run_child(
        {.argv = {ZOLVEK_EXAMPLE_DATA, folder.path().string()}, .captures = folder.path()});
    return folder.path() / "ZOLVEK.dat";
  }();
  return grid;
}

// The example grid's model, as zolvek -g loads it.
inline spline::Model example_model() {
  loading::Source source;
  source.file = example_grid().string();
  return loading::load(source).model;
}

// The example grid's value at a point, as zolvek -g loads and answers it.
inline std::optional<float> example_value(double lat, double lon) {
  static const serve::ModelSurface surface(example_model());
  return surface.value(lat, lon);
}

}  // namespace zolvek::serve_test
