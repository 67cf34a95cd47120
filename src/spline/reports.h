// Numerical reports of the spline operations.
//
// A report has a severity, a code, the name of the routine that raises it and
// a text. It is printed on standard output (unit 6) as an empty line, then
//   " *** " + severity padded to 8 + " ERROR" + " " + code + " from " +
//   routine + ".  " + text,
// broken at blanks so that the first line carries at most 59 characters after
// " ERROR" and every further line, indented by " *** " and nine blanks, at
// most 64. A TERMINAL report raised by an inner step names that step and is
// followed by a traceback whose rows give the routine, the severity number
// (3 WARNING, 4 FATAL, 5 TERMINAL; 0 where the level raised nothing) and the
// code, down to the caller of the operation, shown as "USER".
//
// Timing within one call of an operation: TERMINAL is printed at once, the
// operation finishes the tests of the group it is in and then the run ends;
// of the FATAL reports only the last one is printed, when the operation gives
// up, and the run ends; WARNING reports are printed in order when the
// operation returns and the run goes on. The run ends with exit status 1
// after every unit is closed.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/io/context.h"

namespace zolvek::spline {

enum class Severity { WARNING = 3, FATAL = 4, TERMINAL = 5 };

// One kind of report: its severity, code, routine named and text template.
// The template's placeholders %(I1), %(D1), %(R1), %(L1), ... are filled in
// before printing.
struct Message {
  Severity severity;
  int code;
  std::string_view routine;
  std::string_view text;
};

// A value for one placeholder: the name inside %( ) and its rendering.
struct Field {
  std::string_view name;
  std::string value;
};

// Renderings of placeholder values: integers in decimal; doubles and
// singles as the shortest decimal that reads back to the same number, with
// ".0" added to whole numbers; "NaN", "Infinity", "-Infinity".
std::string integer_field(int value);
std::string double_field(double value);
std::string single_field(double value);  // rounded to single precision first

// The template with every placeholder replaced by its field.
std::string fill(std::string_view text, std::initializer_list<Field> fields);

// The printed lines of a report (the leading empty line included), without
// the CR LF that ends each record.
std::vector<std::string> report_lines(Severity severity, int code, std::string_view routine,
                                      std::string_view text);

// The traceback of a TERMINAL report raised by the inner step `inner` of
// the operation `operation` that the user called.
std::vector<std::string> traceback_lines(std::string_view inner, std::string_view operation,
                                         Severity severity, int code);

// Where the printed lines of the reports of the calling thread's run
// (records/io/context.h) go: standard output (unit 6), or, once a sink is set,
// the sink, one line at a time. The library's loads set one, so that nothing
// reaches the console. Returns the sink set before; nullptr restores
// standard output.
using records::ReportSink;
ReportSink set_report_sink(ReportSink sink);

// Collects and prints the reports of one call of an operation.
class Reports {
 public:
  explicit Reports(std::string_view operation) : operation_(operation) {}
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  // Raises a report of the message's kind, with its placeholders filled.
  void raise(const Message& message, std::initializer_list<Field> fields = {});

  bool failed() const { return terminal_ || fatal_.has_value(); }

  // Ends the run when a TERMINAL report was raised.
  void end_if_terminal();
  // Gives up when a TERMINAL or FATAL report was raised: prints the last
  // FATAL report and ends the run.
  void give_up_if_failed();
  // The operation returns: prints its WARNING reports (or gives up as above).
  void finish();

 private:
  struct Pending {
    const Message* message;
    std::string text;
  };
  void print(const Message& message, std::string_view text) const;

  std::string_view operation_;
  bool terminal_ = false;
  std::optional<Pending> fatal_;
  std::vector<Pending> warnings_;
};

}  // namespace zolvek::spline
