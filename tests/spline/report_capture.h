// Runs code with standard output captured and the end of the run intercepted,
// so that tests can check the numerical reports line by line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/ending.h"
#include "support/stdout_capture.h"

namespace zolvek::spline::test_support {

struct Captured {
  std::vector<std::string> lines;  // the records written on standard output, without CR LF
  std::optional<int> status;       // the exit status when the run ended
  bool ended_with_crlf = true;     // every record ended with CR LF
};

// Calls f() with standard output captured and every end of the run thrown.
template <typename F>
Captured capture(F&& f) {
  Captured result;
  std::string text;
  {
    const zolvek::test_support::EndsThrow ends_throw;
    zolvek::test_support::StdoutCapture out;
    if (const auto ending = zolvek::test_support::until_end(f)) result.status = ending->status;
    text = out.stop();
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      result.ended_with_crlf = false;
      end = text.size();
    }
    result.lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return result;
}

}  // namespace zolvek::spline::test_support
