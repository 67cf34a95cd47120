// A whole file mapped read-only, its pages read in at once, unmapped when
// the object goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace zolvek::models::detail {

class MappedFile {
 public:
  // Throws ModelError (cannot_open) when the file cannot be opened or mapped.
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zolvek::models::detail
