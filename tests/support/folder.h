// Fresh folders of the tests under the system's temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zolvek::test_support {

// Creates a new folder named `prefix-XXXXXX` (the X replaced) and returns its path.
inline std::filesystem::path new_folder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a folder " + pattern);
  return pattern;
}

}  // namespace zolvek::test_support
