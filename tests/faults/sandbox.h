// A temporary working folder in which the real executables run, with their
// standard streams captured, optionally as an unprivileged user.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child.h"
#include "support/expected.h"
#include "support/folder.h"

namespace zolvek::faults {

namespace fs = std::filesystem;

inline constexpr std::string_view TOOL = ZOLVEK_TOOL;
inline constexpr std::string_view CALIBRATE = ZOLVEK_CALIBRATE;
inline constexpr std::string_view MATRIX = ZOLVEK_MATRIX;

using test_support::drop_privileges;

struct Outcome {
  int status = -1;  // the low 8 bits of the exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

// One line of a failure report, CR LF included.
using test_support::failure_record;

// The constant surface 12.345 as a grid file: 560 x 160 values, one per record.
inline std::string constant_grid() {
  std::string text;
  for (int i = 0; i < 560 * 160; ++i) text += "12.345\n";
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

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(test_support::new_folder("zolvek-faults"));
    dir_ = root_ / "run";
    fs::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  fs::path path(std::string_view name) const { return dir_ / name; }

  void write(std::string_view name, std::string_view text) const {
    std::ofstream file(path(name), std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(file.good()) << "cannot write " << name;
  }

  std::optional<std::string> read(const fs::path& file) const {
    return test_support::read_whole_file(file);
  }
  std::optional<std::string> file(std::string_view name) const { return read(path(name)); }

  // Runs the executable with the arguments in the folder.
  Outcome run(std::string_view executable, const std::vector<std::string>& args = {},
              const Options& options = Options()) const {
    std::vector<std::string> argv{std::string(executable)};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto child = test_support::run_child(
        argv, root_,
        {.folder = dir_, .stdout_path = options.stdout_path, .as_nobody = options.as_nobody});
    EXPECT_TRUE(child.exited) << executable << " was killed by signal " << child.signal << "\n"
                              << child.err;
    return {child.status, child.out, child.err};
  }

  // Why an unprivileged child cannot show a refused access to the file in
  // the given mode (O_RDONLY or O_WRONLY), or nothing when it can: it must be
  // able to drop root's privileges, run the executable, and be refused.
  std::optional<std::string> cannot_show_refusal(std::string_view executable, const fs::path& file,
                                                 int mode) const {
    pid_t child = ::fork();
    if (child == 0) {
      if (!drop_privileges()) ::_exit(2);
      if (::access(std::string(executable).c_str(), X_OK) != 0) ::_exit(3);
      int fd = ::open(file.c_str(), mode);
      ::_exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
      case 0:
        return std::nullopt;
      case 2:
        return "root's privileges cannot be dropped to nobody here";
      case 3:
        return "nobody may not run " + std::string(executable);
      case 1:
        return "the file stays accessible without privileges";
      default:
        return "the probe child failed";
    }
  }

  // Lets an unprivileged user into the folder and its files.
  void open_to_everyone() const {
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

  fs::path root_;
  fs::path dir_;
};

}  // namespace zolvek::faults
