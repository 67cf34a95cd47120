// The example grid, its surface, and a grid exported from it, shared by the
// tests of zolvek-export.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/folder.h"
#include "zolvek/zolvek.h"

namespace zolvek::test_support {

// Runs zolvek-export with the arguments in `folder`.
inline Outcome run_export(std::vector<std::string> args, const std::filesystem::path& folder,
                          const std::filesystem::path& captures, bool as_nobody = false) {
  args.insert(args.begin(), ZOLVEK_EXPORT);
  return run_child(
      {.argv = std::move(args), .folder = folder, .captures = captures, .as_nobody = as_nobody});
}

// A folder with the example grid (ZOLVEK.dat) and its surface, and the grid
// exported from it at the default density as example.tif.
class ExampleExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<Folder>("zolvek-export");
    captures_ = std::make_unique<Folder>("zolvek-export-captures");
    const auto made =
        run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir().string()}, .captures = captures_->path()});
    ASSERT_EQ(made.status, 0) << made.err;
    surface_ = std::make_unique<Surface>(Surface::load(dir() / "ZOLVEK.dat"));
    const auto exported = run_export({"example.tif"}, dir(), captures_->path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(exported.err, "");
  }
  static void TearDownTestSuite() {
    surface_.reset();
    captures_.reset();
    folder_.reset();
  }

  static const std::filesystem::path& dir() { return folder_->path(); }
  static const std::filesystem::path& captures() { return captures_->path(); }
  static std::filesystem::path example() { return dir() / "example.tif"; }
  static const Surface& surface() { return *surface_; }

 private:
  static inline std::unique_ptr<Folder> folder_;
  static inline std::unique_ptr<Folder> captures_;
  static inline std::unique_ptr<Surface> surface_;
};

}  // namespace zolvek::test_support
