// Run-time failure reports and the end of the run.
//
// Every failure of file access or of number reading ends the run here, the
// same way: one line on standard error, every connected unit closed so that
// every record already ended is in its file, then the exit status
// 0xC0000000 + message number (the low 8 bits are the number itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/io/context.h"

namespace zolvek::records {

// Message numbers of the failure reports.
namespace message {
inline constexpr int PERMISSION_DENIED = 9;
inline constexpr int RECORD_TOO_LONG = 22;
inline constexpr int END_OF_FILE = 24;
inline constexpr int FILE_NOT_FOUND = 29;
inline constexpr int OPEN_FAILURE = 30;
inline constexpr int WRITE_ERROR = 38;
inline constexpr int READ_ERROR = 39;
inline constexpr int NO_SUCH_DEVICE = 42;
inline constexpr int NAME_ERROR = 43;
inline constexpr int SYNTAX_ERROR = 59;
inline constexpr int CONVERSION_ERROR = 64;
}  // namespace message

// The tag that begins every failure line.
inline constexpr std::string_view PROGRAM_TAG = "zolvek";

// Exit status of a failure with message number n: 0xC0000000 + n as a 32-bit value.
constexpr int failure_status(int n) {
  return static_cast<int>(0xC0000000u + static_cast<unsigned>(n));
}

// The failure line without its CR LF, e.g.
// "zolvek: severe (29): file not found, unit 1, file /home/u/ZOLVEK.dat".
// A reason, when given, follows the message: "open failure, the file is
// locked by another process, unit 2, ...". Control characters of the path
// are shown escaped (a line feed as \n, a carriage return as \r, a tab as
// \t, any other as \xHH).
std::string failure_line(int n, int unit, std::string_view path, std::string_view reason = {});

// The reason that a failure's whole message (its message text, then ", "
// and the reason, as Ending::message holds it) carries, or nothing: so that
// a failure carried out of a run can be reported again in its own words.
std::string_view reason_of(int n, std::string_view message);

// `text` with its control characters (C0, DEL and C1, raw or in UTF-8: see
// records/io/characters.h) escaped byte by byte (\t, \n, \r, any other as
// \xHH: a NUL as \x00, U+009B as \xC2\x9B), so that a report stays one
// line and leaves the terminal as it was, whatever the names and texts in it
// hold. Every other byte is kept.
std::string escaped(std::string_view text);

// The file name made absolute against the working directory (no link resolution).
std::string absolute_path(std::string_view name);

// The failures and ends below are those of the calling thread's run (context.h).
//
// Reports failure n on the unit and file (a name as opened) and ends the run.
[[noreturn]] void fail(int n, int unit, std::string_view file);
// The same, with the reason that failure_line shows after the message.
[[noreturn]] void fail(int n, int unit, std::string_view file, std::string_view reason);

// Where a value that cannot be read stands in a query file: its record (the
// line number, counted from 1) and the text from the value on, escaped and
// cut to a readable length when shown.
struct RecordPlace {
  std::uint64_t line;
  std::string text;
};

// ", record <line>: \"<text>\"", the place as failure and warning lines end.
std::string record_suffix(const RecordPlace& at);

// fail(), with the record of the value named after the file.
[[noreturn]] void fail_at_record(int n, int unit, std::string_view file, const RecordPlace& at);

// Writes on standard error the line of failure n at that record, with
// "warning" in place of "severe"; the run goes on.
void warn_at_record(int n, int unit, std::string_view file, const RecordPlace& at);

// Ends the run with the given exit status after closing every connected unit.
// Used for a normal end (0) and for ends that are not failures of this layer.
[[noreturn]] void end_run(int status);

// Ends the run with the given exit status after closing every connected unit,
// writing one line (given without CR LF, control characters escaped as in
// failure_line) on standard error. Used by routines that stop on a limit of
// their own.
[[noreturn]] void stop_run(std::string_view line, int status);

// Exit status of a run stopped on a limit of fixed storage.
inline constexpr int LIMIT_STATUS = 3;

// Exit status of a command line or setting that a program cannot take,
// reported before any file is touched.
inline constexpr int USAGE_STATUS = 2;

// Ends the run with LIMIT_STATUS, writing "zolvek: limit exceeded: <detail>"
// on standard error.
[[noreturn]] void stop_at_limit(std::string_view detail);

// How the run ends once every unit is closed: the status, and the line for
// standard error (empty when there is none). A failure of this layer also
// carries its message number, its message without unit or file, and the
// file's absolute path; other ends leave them 0 and empty.
struct Ending {
  int status;
  std::string line;
  int number = 0;
  std::string message{};
  std::string file{};
};

// Tests, fuzzers and the library replace the process exit of their run with
// their own action, which must not return (it throws, typically). nullptr
// restores the default: write the line on standard error and end the
// process. Returns the handler that was set before.
EndHandler set_end_handler(EndHandler handler);

}  // namespace zolvek::records
