// Standard output (file descriptor 1, which unit 6 writes to) redirected into
// an anonymous temporary file while the object lives, so that the reports a
// routine writes can be read back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "records/io/units.h"

namespace zolvek::test_support {

class StdoutCapture {
 public:
  StdoutCapture() : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("cannot create a file for standard output");
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() {
    if (saved_ >= 0) stop();
    std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Closes unit 6 (so that its records are written), restores standard
  // output and returns what was written.
  std::string stop() {
    records::close(records::STDOUT_UNIT);
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace zolvek::test_support
