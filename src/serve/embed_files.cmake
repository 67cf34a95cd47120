# Writes OUTPUT, a C++ source that holds the bytes of each file of FILES (a
# list of paths) as serve::page_files(), each named by its file name: the
# page is part of the program, so that the server reads no file for it.
#   cmake -DOUTPUT=page_files.cpp -DFILES="a.html;b.css" -P embed_files.cmake
set(arrays "")
set(entries "")
set(k 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    message(FATAL_ERROR "embed_files: ${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 16 bytes, so that the source stays readable to tools.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char FILE_${k}[${size}] = {\n${bytes}};\n")
  string(APPEND entries "      {\"${name}\", as_text(FILE_${k})},\n")
  math(EXPR k "${k} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_files.cmake from the page's files; not to be edited.
#include \"serve/page_files.h\"

#include <array>

namespace zolvek::serve {
namespace {

${arrays}
template <std::size_t N>
std::string_view as_text(const unsigned char (&bytes)[N]) {
  return {reinterpret_cast<const char*>(bytes), N};
}

}  // namespace

std::span<const EmbeddedFile> page_files() {
  static const std::array<EmbeddedFile, ${k}> FILES{{
${entries}  }};
  return FILES;
}

}  // namespace zolvek::serve
")
# The source is rewritten only when its text changes, so that an
# unchanged page does not rebuild the program.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
