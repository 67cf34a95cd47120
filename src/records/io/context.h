// The state of one run: its unit table (the connected units, the output
// unit holding records not yet handed over, the locks of its output files,
// what a broken pipe does), how the run ends, and where the numerical
// reports go.
//
// A run owns its context: each program's main makes one, each load of the
// library makes its own, and two contexts share nothing, so that runs on
// different threads go on side by side and the failure of one ends only
// that one. The functions of units.h and failure.h act on the context bound
// to the calling thread (Bound); a thread that has bound none has one of its
// own, made on its first use (the tests' threads). A unit's connection keeps
// the context it belongs to, and reports its failures there.
//
// A context is used by one thread at a time; the threads a run starts to
// help it (the calibration's order pairs) bind the run's context and only
// read its report sink.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zolvek::records {

inline constexpr int MAX_UNIT = 99;

class Input;
class Output;
struct Ending;

// How a run ends when it does not end the process: the action, which must
// not return (it throws, typically), of tests, fuzzers and library loads.
// nullptr is the process's end: the line on standard error, then the exit.
using EndHandler = void (*)(const Ending&);

// Where the printed lines of the numerical reports go instead of standard
// output (unit 6), one line at a time; empty for standard output.
using ReportSink = std::function<void(std::string_view line)>;

// How an output unit opens an existing file: not emptied (the first record
// cuts it) or emptied once it is locked, as a filter's output file is.
enum class Opening { Keep, Replace };

class Context {
 public:
  Context();
  // Every unit still connected is closed (ended records written, errors
  // ignored) and the locks of the run's output files are given up.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The context of the calling thread's run.
  static Context& current();

  // Both return the former setting.
  EndHandler set_end_handler(EndHandler handler);
  ReportSink set_report_sink(ReportSink sink);
  const ReportSink& report_sink() const { return report_sink_; }

  // ---- The unit table (units.h describes each; units.cpp) ----
  void open_input(int unit, std::string_view name);
  void open_output(int unit, std::string_view name, Opening opening);
  void open_standard_input(int unit);
  void open_standard_output(int unit);
  void end_quietly_on_broken_pipe() { quiet_broken_pipe_ = true; }
  void close(int unit);
  void flush_pending();
  void close_all();
  void close_all_after_failure();
  Input& input(int unit);
  Output& output(int unit);

  // ---- The end of the run (failure.h describes each; failure.cpp) ----
  [[noreturn]] void fail(int n, int unit, std::string_view file, std::string_view reason = {});
  // Closes every unit quietly, then ends as the handler or the process ends.
  [[noreturn]] void finish(Ending ending);

 private:
  friend class Input;
  friend class Output;

  struct Slot {
    std::unique_ptr<Input> input;
    std::unique_ptr<Output> output;
  };
  // An output file that this run holds locked: from its first open for
  // writing to the end of the run, over closes and reopens.
  struct HeldLock {
    dev_t device;
    ino_t inode;
    int fd;
  };

  Slot& slot(int unit);
  void lock_or_fail(int fd, int unit, std::string_view name);
  void forget_removed_files();
  void release_locks();

  std::array<Slot, MAX_UNIT + 1> slots_;
  // The one output unit that may hold ended records not yet handed over.
  Output* pending_ = nullptr;
  bool quiet_broken_pipe_ = false;
  std::vector<HeldLock> held_locks_;
  EndHandler end_handler_ = nullptr;
  ReportSink report_sink_;
};

// Binds a context to the calling thread for the object's lifetime; the
// former binding is back afterwards.
class Bound {
 public:
  explicit Bound(Context& context);
  ~Bound();
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

 private:
  Context* former_;
};

}  // namespace zolvek::records
