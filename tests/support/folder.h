// Fresh folders of the tests under the system's temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zolvek::test_support {

// Creates a new folder named `prefix-XXXXXX` (the X replaced) and returns its path.
inline std::filesystem::path new_folder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a folder " + pattern);
  return pattern;
}

// A new folder (new_folder), removed with everything in it when the object goes.
class Folder {
 public:
  explicit Folder(std::string_view prefix) : path_(new_folder(prefix)) {}
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A new folder (Folder) that is the working directory while the object lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(std::string_view prefix)
      : previous_(std::filesystem::current_path()), folder_(prefix) {
    std::filesystem::current_path(folder_.path());
  }
  // Leaves the folder before it is removed.
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  std::filesystem::path previous_;
  Folder folder_;
};

}  // namespace zolvek::test_support
