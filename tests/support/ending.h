// The end of a run turned into an exception, so that tests and fuzzers can
// call routines that end the run and see how they ended.
#pragma once

#include <optional>

#include "records/io/failure.h"
#include "support/outcome.h"

namespace zolvek::test_support {

// Thrown by the end handler: how the run would have ended.
struct RunEnded {
  records::Ending ending;
  // The failure's message number (the status of failure n is failure_status(n)).
  int message() const { return ending.status - records::failure_status(0); }
};

[[noreturn]] inline void throw_run_ended(const records::Ending& ending) {
  throw RunEnded{ending};
}

// Every end of the run throws RunEnded while the object lives.
class EndsThrow {
 public:
  EndsThrow() { records::set_end_handler(throw_run_ended); }
  ~EndsThrow() { records::set_end_handler(nullptr); }
  EndsThrow(const EndsThrow&) = delete;
  EndsThrow& operator=(const EndsThrow&) = delete;
};

// Runs f with the throwing handler installed; returns how the run ended, or
// nothing when f returned.
template <typename F>
std::optional<records::Ending> until_end(F&& f) {
  try {
    f();
    return std::nullopt;
  } catch (const RunEnded& ended) {
    return ended.ending;
  }
}

// Runs f with the throwing handler installed, as a program's run: when f
// ends the run, the outcome has its exit status and what standard error
// would receive; when f returns, it has no exit status (exited false).
template <typename F>
Outcome outcome_of(F&& f) {
  Outcome outcome;
  if (const std::optional<records::Ending> ending = until_end(f)) {
    outcome.exited = true;
    outcome.status = ending->status;
    if (!ending->line.empty()) outcome.err = ending->line + "\r\n";
  }
  return outcome;
}

}  // namespace zolvek::test_support
