// The page's files (page/: index.html, page.css, page.js), built into the
// program from the source tree, so that serving them reads no file.
#pragma once

#include <span>
#include <string_view>

namespace zolvek::serve {

struct EmbeddedFile {
  std::string_view name;  // the file's name in page/
  std::string_view bytes;
};

std::span<const EmbeddedFile> page_files();

}  // namespace zolvek::serve
