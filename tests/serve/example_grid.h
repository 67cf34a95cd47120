// The example grid (zolvek-example-data), written once for the test process.
#pragma once

#include <filesystem>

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

}  // namespace zolvek::serve_test
