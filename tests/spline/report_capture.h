// Runs code with standard output captured and the end of the run intercepted,
// so that tests can check the numerical reports line by line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/failure.h"
#include "records/units.h"

namespace zolvek::spline::test_support {

struct RunEnded {
  int status;
};

[[noreturn]] inline void throw_run_ended(const records::Ending& ending) {
  throw RunEnded{ending.status};
}

struct Captured {
  std::vector<std::string> lines;  // the records written on standard output, without CR LF
  std::optional<int> status;       // the exit status when the run ended
  bool ended_with_crlf = true;     // every record ended with CR LF
};

// Calls f() with file descriptor 1 redirected to a temporary file.
template <typename F>
Captured capture(F&& f) {
  records::set_end_handler(throw_run_ended);
  std::fflush(stdout);
  std::FILE* file = std::tmpfile();
  const int saved = ::dup(1);
  ::dup2(::fileno(file), 1);
  Captured result;
  try {
    f();
    records::output(records::STDOUT_UNIT).flush();
  } catch (const RunEnded& ended) {
    result.status = ended.status;
  }
  ::dup2(saved, 1);
  ::close(saved);
  records::set_end_handler(nullptr);

  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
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
