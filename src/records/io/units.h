// Units: the files of the program, connected under fixed unit numbers.
//
// This is the one place where the operating system is asked to open, read,
// write and close files. Every failure goes to fail() with the unit number
// and the name as opened.
//
// - An input unit requires its file. Bytes are read in blocks of
//   INPUT_BLOCK; the buffer grows only when a piece that a reader must see
//   whole does not fit (the reader needs no more than a few bytes).
// - An output unit creates an absent file and does not empty an existing one.
//   Records are written from the file's beginning, and the first record
//   written cuts the file behind itself, so a file that receives nothing
//   keeps its former content. Records end with CR LF and are buffered, but a
//   failure leaves every file as a program writing record by record would:
//   at most one unit holds ended records not yet handed to the operating
//   system, and they are handed over (a failure reported) before a record of
//   another unit is ended, before any unit is opened or closed, before any
//   input is read, and before any other failure is reported, so that the
//   answers of every query read are in their file whenever the program waits
//   for more input, and a record that cannot be written is the failure
//   reported whatever the buffering (as for a program writing each record
//   when it ends). Each write hands over whole records; when one fails, the
//   file is cut back to the end of its last whole record where the file
//   allows it.
// - The signals of failed writes (a closed pipe, the file-size limit) are
//   ignored once a unit is connected, so that the write fails with an error
//   and the run ends with failure 38.
// - An output unit takes an advisory lock on its file (a regular file, not a
//   device or pipe; standard output too when it is one) and the run holds it
//   until it ends, so that a second run that opens the same file meanwhile
//   ends with failure 30 ("open failure, the file is locked by another
//   process") before it writes. A killed run leaves no lock: the system drops
//   it with the process.
// - Every file connected is compared with the run's other files by its
//   descriptor, before anything of it is read or emptied
//   (records/io/opened_files.h).
// - Unit 6 is standard output, connected on first use; failure reports name
//   it /dev/stdout. Another unit may be connected to standard output or
//   standard input too (a filter's "-"); reports name them /dev/stdout and
//   /dev/stdin.
//
// Messages of the system's errors on open: 29 for a missing file or folder
// (also a plain file where the path needs a folder, and a missing folder
// named with a final slash as the file to write), 9 for denied access and
// for a folder given as the file, 43 for a name that is too long, loops, is
// empty or holds a NUL byte, 42 for a missing device, 30 for anything else.
// A failed read is 39, a failed write or close 38, memory that cannot be had
// for a buffer 22.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/io/context.h"

namespace zolvek::records {

inline constexpr int STDOUT_UNIT = 6;
// The end of every record written.
inline constexpr std::string_view RECORD_END = "\r\n";
// Bytes asked of the system per read. Small enough that the buffer stays in
// a core's cache beside the data the program works on, large enough that the
// calls cost nothing in comparison.
inline constexpr std::size_t INPUT_BLOCK = std::size_t{1} << 16;

// Bytes of an input unit held in memory before its file's next bytes: the
// query pipeline's blocks read ahead (records/read/blocks.h), which the reader
// then reads in place, without a copy.
class HeldBytes {
 public:
  virtual ~HeldBytes() = default;
  // The next piece, continuing the bytes given before; empty when none is
  // held any more (the file's own bytes follow).
  virtual std::string_view next() = 0;
};

class Input;

// Takes the place of failures 59 and 64 (a value that cannot be read) on an
// input unit that has one: called with begin() inside the value's record
// and the value's text up to the byte that made it bad (all of it when its
// number is too large), at most VALUE_TEXT bytes.
inline constexpr std::size_t VALUE_TEXT = 48;
class ValueFailure {
 public:
  virtual ~ValueFailure() = default;
  [[noreturn]] virtual void value_failed(int n, Input& in, std::string_view text) = 0;
};

class Input {
 public:
  Input(Context& context, int unit, int fd, std::string name);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // The bytes read and not yet consumed: [begin(), end()).
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  // Marks everything before p (within [begin(), end()]) as consumed.
  void consume_to(const char* p) { begin_ = p; }
  // Reads more bytes behind end(), keeping the unconsumed ones (pointers into
  // the buffer are invalidated). Returns false, reading nothing, at end of file.
  bool refill();
  // The buffer's size: one block, larger only while a single value needs it.
  std::size_t capacity() const { return capacity_; }

  // Reading as a filter (the query tool with any option): a record whose
  // first non-blank character is '#' is passed over as a blank record is,
  // and the line ends of the file are counted as they are read, so that a
  // failure can name its record. Set before the first read.
  void read_as_filter() { as_filter_ = true; }
  bool as_filter() const { return as_filter_; }
  // What takes the place of failures 59 and 64 on this unit, if anything.
  ValueFailure* value_failure() const { return value_failure_; }

  // The unit as its reader in blocks sees it (below).
  class BlockAccess;

 private:
  // One read of the file into dst: the bytes read, 0 at its end; a failure
  // is remembered and reported (failure 39) when the bytes are needed.
  std::size_t read_file(char* dst, std::size_t room);
  [[noreturn]] void read_failed() const;
  // Moves the unconsumed bytes to the buffer's start, leaving room behind them.
  void own_unconsumed(std::size_t room);

  Context& context_;
  int unit_;
  int fd_;
  std::string name_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  const char* begin_;
  const char* end_;
  std::uint64_t end_offset_ = 0;  // the file offset of end()
  bool at_end_ = false;
  bool read_failed_ = false;
  HeldBytes* held_ = nullptr;  // read before the file while set
  bool as_filter_ = false;
  std::uint64_t line_ends_read_ = 0;
  ValueFailure* value_failure_ = nullptr;
};

// An input unit as a reader in blocks (records/read/blocks.h) sees it: the
// file read directly, around the unit's buffer, and bytes read ahead lent to
// the unit's reader and taken back when its read is over.
class Input::BlockAccess {
 public:
  explicit BlockAccess(Input& in) : in_(in) {}

  // The unit's file.
  int fd() const { return in_.fd_; }
  // One read of the file into dst, as the unit's own reads go: the bytes
  // read, 0 at its end or on a failure, which the unit's reader meets and
  // reports when it reads on.
  std::size_t read_file(char* dst, std::size_t room) {
    const std::size_t n = in_.read_file(dst, room);
    if (n == 0 && !in_.read_failed_) in_.at_end_ = true;
    return n;
  }
  // The file is at its end, or a read of it failed: nothing more comes.
  bool file_over() const { return in_.at_end_ || in_.read_failed_; }
  // The line ends among the bytes read from the file so far (when filtering).
  std::uint64_t line_ends_read() const { return in_.line_ends_read_; }
  // In place of failures 59 and 64, `failure` is told of a bad value.
  void report_values_to(ValueFailure& failure) { in_.value_failure_ = &failure; }

  // The unit reads `held` from the file offset `at` on, then the file
  // (the first piece already read).
  void lend(HeldBytes& held, std::uint64_t at) {
    in_.held_ = &held;
    in_.begin_ = in_.end_ = in_.data_.get();
    in_.end_offset_ = at;
    in_.refill();
  }
  // What the unit's reader left: its bytes not consumed (valid until the
  // unit reads again) and the file offset of their first.
  struct Unconsumed {
    std::string_view bytes;
    std::uint64_t offset;
    bool from_file;  // the reader went on into the file behind the bytes lent
  };
  // Takes them from the unit, which then holds nothing read and lends nothing.
  Unconsumed take_back() {
    const Unconsumed left{{in_.begin_, static_cast<std::size_t>(in_.end_ - in_.begin_)},
                          in_.end_offset_ - static_cast<std::size_t>(in_.end_ - in_.begin_),
                          in_.held_ == nullptr};
    in_.held_ = nullptr;
    in_.begin_ = in_.end_ = in_.data_.get();
    return left;
  }

 private:
  Input& in_;
};

// Ended records are handed to the system once they fill this much (and
// before every read of input): large writes, for a file system that charges
// each write.
inline constexpr std::size_t OUTPUT_BLOCK = std::size_t{1} << 20;

class Output {
 public:
  Output(Context& context, int unit, int fd, std::string name, bool is_stdout);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // The end of every record written from now on: CR LF (the default) or LF.
  void set_record_end(std::string_view end);
  std::string_view record_end() const { return record_end_; }

  // Writes one record: the body, then the record end.
  void write_record(std::string_view body);

  // Fast path for fixed layouts: room for n more bytes of the current record;
  // commit(n) keeps the n bytes written there; end_record() adds CR LF.
  char* reserve(std::size_t n) {
    if (capacity_ - filled_ >= n) [[likely]]
      return data_.get() + filled_;
    return reserve_more(n);
  }
  void commit(std::size_t n) { filled_ += n; }
  void end_record() {
    // The usual case inline: room for CR LF, no other unit's records to hand
    // over first, no record-by-record output, no other record end.
    if (context_.pending_ == this && capacity_ - filled_ >= 2 && inline_end_) [[likely]] {
      data_[filled_] = '\r';
      data_[filled_ + 1] = '\n';
      filled_ += 2;
      ended_ = filled_;
      if (ended_ >= OUTPUT_BLOCK) flush();
      return;
    }
    end_record_first();
  }
  // Appends whole records of record_size bytes each, CR LF included, handed
  // to the system at the same records as end_record() would hand them.
  void append_records(const char* records, std::size_t count, std::size_t record_size);
  // The same for `count` whole records already written at reserve().
  void end_records(std::size_t count, std::size_t record_size);
  // Appends whole records as append_records(records.data(), 1, records.size())
  // does, handed to the system at the same writes, but those of LEND_FROM
  // bytes or more from where the caller holds them, without a copy: each
  // keeps its room in the buffer, and a write hands the buffer's bytes and
  // the bytes lent over in their order in one writev. The caller keeps the
  // bytes lent unchanged until lends() is false, or own_lent() copies them
  // into their room.
  static constexpr std::size_t LEND_FROM = std::size_t{16} << 10;
  void lend_records(std::string_view records);
  bool lends() const { return !lent_.empty(); }
  void own_lent();

  // Hands every ended record to the operating system (failure 38 on error).
  void flush();
  // As flush(), ignoring errors; used while the run ends through a failure.
  void flush_quietly();
  // Flushes and closes the file (failure 38 when the system reports an error
  // on either); standard output is only flushed.
  void disconnect();

 private:
  char* reserve_more(std::size_t n);
  void end_record_first();
  bool write_out(bool report_errors);
  void cut_torn_record(std::size_t written);

  // Records lent (lend_records): where their room in the buffer starts.
  struct Lent {
    std::size_t at;
    std::string_view bytes;
  };
  std::vector<Lent> lent_;  // in the order of their rooms

  Context& context_;
  int unit_;
  int fd_;
  std::string name_;
  bool is_stdout_;
  bool flush_each_record_;
  bool inline_end_;  // CR LF ends the records, which are not handed over one by one
  bool cut_done_ = false;
  std::string_view record_end_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t filled_ = 0;  // bytes in the buffer, the current record included
  std::size_t ended_ = 0;   // bytes of ended records
};

// The unit table of the calling thread's run (context.h):
//
// Connects a unit to an existing file for reading.
void open_input(int unit, std::string_view name);
// Connects a unit to a file for writing, locked for the rest of the run:
// created when absent; an existing one is not emptied (Opening::Keep, the
// first record cuts it) or emptied once it is locked (Opening::Replace, as a
// filter's output file is).
void open_output(int unit, std::string_view name, Opening opening = Opening::Keep);
// Connects a unit to standard input for reading, or to standard output for
// writing (records handed over one by one on a terminal, as on unit 6).
void open_standard_input(int unit);
void open_standard_output(int unit);
// From now on, a write that fails because the reader of a pipe went away
// ends the process as that signal (SIGPIPE) would, quietly, as filters end;
// without this call, and in a process that was started with SIGPIPE ignored,
// it is failure 38 like any failed write.
void end_quietly_on_broken_pipe();
// Disconnects a unit; an output unit's records are all written first.
void close(int unit);
// Hands the ended records of whichever output unit holds some to the
// operating system (failure 38 on error).
void flush_pending();
// Ignores the signals that a failed write raises (SIGPIPE, SIGXFSZ), so that
// the write reports its error instead of ending the process.
void ignore_write_signals();
// Closes every connected unit, standard output included, and gives up the
// locks of the output files: the run is over.
void close_all();
// As close_all(), ignoring write errors (the run is already ending).
void close_all_after_failure();

// The connected units. input() and output() of a unit that is not connected
// (other than standard output) is a programming error.
Input& input(int unit);
Output& output(int unit);

}  // namespace zolvek::records
