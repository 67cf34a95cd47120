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

}  // namespace zolvek::test_support
