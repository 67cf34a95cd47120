// Shared pieces of the fuzz targets: defects, a private scratch folder, and a
// capture of standard output that stays for the whole process.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "records/io/units.h"
#include "support/ending.h"
#include "support/folder.h"

namespace zolvek::fuzz {

// Stops the target with a message libFuzzer shows beside the input.
[[noreturn]] inline void defect(std::string_view what) {
  std::fprintf(stderr, "DEFECT: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void expect(bool condition, std::string_view what) {
  if (!condition) defect(what);
}

using test_support::until_end;

// Installs the handler once; every end of the run then throws.
inline void intercept_ends() {
  records::set_end_handler(test_support::throw_run_ended);
}

// A scratch folder of this process, removed at exit by its destructor (an
// exit handler registered while the folder's path was being made would run
// only after that path was destroyed).
inline const std::filesystem::path& scratch_dir() {
  static const test_support::Folder dir = [] {
    try {
      return test_support::Folder("zolvek-fuzz");
    } catch (const std::exception&) {
      defect("cannot create a scratch folder");
    }
  }();
  return dir.path();
}

inline void write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  expect(fd >= 0, "cannot write a scratch file");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    expect(n > 0, "cannot write a scratch file");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Standard output (file descriptor 1, which unit 6 writes to) redirected into
// an anonymous file, so that reports can be read back; libFuzzer itself
// writes on standard error.
class StdoutCapture {
 public:
  StdoutCapture() {
    // Appending, so that writes after a truncation start again at offset 0.
    int fd = ::memfd_create("zolvek-fuzz-stdout", MFD_CLOEXEC);
    expect(fd >= 0 && ::fcntl(fd, F_SETFL, O_APPEND) == 0 &&
               ::dup2(fd, STDOUT_FILENO) == STDOUT_FILENO,
           "cannot capture stdout");
    ::close(fd);
  }
  // Empties the capture.
  void clear() {
    if (size() == 0) return;
    expect(::ftruncate(STDOUT_FILENO, 0) == 0, "cannot reset the stdout capture");
  }
  // Everything written since clear(), after unit 6 has handed over its records.
  std::string text() {
    off_t n = size();
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n > 0)
      expect(::pread(STDOUT_FILENO, out.data(), out.size(), 0) == n, "cannot read the capture");
    return out;
  }

 private:
  static off_t size() {
    records::close(records::STDOUT_UNIT);
    struct stat info {};
    expect(::fstat(STDOUT_FILENO, &info) == 0, "cannot stat the stdout capture");
    return info.st_size;
  }
};

}  // namespace zolvek::fuzz
