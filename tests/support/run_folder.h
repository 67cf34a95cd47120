// The fixture of tests that run the project's programs: a fresh folder in
// which each child runs, its standard streams captured beside it, optionally
// as an unprivileged user; and the grid file most of those runs load.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "grid/grid.h"
#include "support/child.h"
#include "support/files.h"
#include "support/folder.h"
#include "support/outcome.h"

namespace zolvek::test_support {

// The constant surface 12.345 as a grid file of the tool's geometry, one
// value per record.
inline const std::string& constant_grid() {
  static const std::string text = [] {
    std::string grid;
    for (int i = 0; i < grid::TOOL.NX * grid::TOOL.NY; ++i) grid += "12.345\n";
    return grid;
  }();
  return text;
}

// How a child runs: as root or as nobody, its standard output captured or
// sent to a given file.
struct Options {
  bool as_nobody = false;   // drop root's privileges in the child
  std::string stdout_path;  // empty: captured
};
inline Options as_nobody() {
  return {true, {}};
}
inline Options stdout_to(std::string path) {
  return {false, std::move(path)};
}

// A folder root_ (removed after the test) holding the captured streams and
// the run folder dir_, the children's working directory.
class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(new_folder("zolvek-run"));
    dir_ = root_ / "run";
    std::filesystem::create_directory(dir_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  std::filesystem::path path(std::string_view name) const { return dir_ / name; }

  void write(std::string_view name, std::string_view text) const {
    std::ofstream file(path(name), std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(file.good()) << "cannot write " << name;
  }

  std::optional<std::string> read(const std::filesystem::path& file) const {
    return read_whole_file(file);
  }
  std::optional<std::string> file(std::string_view name) const { return read(path(name)); }

  // The executable with the arguments, to run in the folder.
  Launch launch(std::string_view executable, const std::vector<std::string>& args = {},
                const Options& options = Options()) const {
    Launch l{.argv = {std::string(executable)},
             .folder = dir_,
             .captures = root_,
             .stdout_path = options.stdout_path,
             .as_nobody = options.as_nobody};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    return l;
  }

  // Runs the executable with the arguments in the folder; it must exit.
  Outcome run(std::string_view executable, const std::vector<std::string>& args = {},
              const Options& options = Options()) const {
    Outcome outcome = run_child(launch(executable, args, options));
    EXPECT_TRUE(outcome.exited) << executable << " was killed by signal " << outcome.signal << "\n"
                                << outcome.err;
    return outcome;
  }

  // Why an unprivileged child cannot show a refused access to the file in
  // the given mode (O_RDONLY or O_WRONLY), or nothing when it can: it must be
  // able to drop root's privileges, run the executable, and be refused.
  std::optional<std::string> cannot_show_refusal(std::string_view executable,
                                                 const std::filesystem::path& file,
                                                 int mode) const {
    if (auto why = cannot_run_as_nobody(executable)) return why;
    switch (probe_as_nobody([&] { return ::open(file.c_str(), mode) < 0 ? 0 : 1; })) {
      case 0:
        return std::nullopt;
      case 1:
        return "the file stays accessible without privileges";
      default:
        return "the probe child failed";
    }
  }

  // Lets an unprivileged user into the folder and its files.
  void open_to_everyone() const {
    namespace fs = std::filesystem;
    fs::permissions(root_, fs::perms::all);
    fs::permissions(dir_, fs::perms::all);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_regular_file()) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write);
      }
    }
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

}  // namespace zolvek::test_support
