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
//   device or pipe) and the run holds it until it ends, so that a second run
//   that opens the same file meanwhile ends with failure 30 ("open failure,
//   the file is locked by another process") before it writes. A killed run
//   leaves no lock: the system drops it with the process.
// - Unit 6 is standard output, connected on first use; failure reports name
//   it /dev/stdout.
//
// Messages of the system's errors on open: 29 for a missing file or folder
// (also a plain file where the path needs a folder), 9 for denied access and
// for a folder given as the file, 43 for a name that is too long, loops, is
// empty or holds a NUL byte, 42 for a missing device, 30 for anything else.
// A failed read is 39, a failed write or close 38, memory that cannot be had
// for a buffer 22.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zolvek::records {

inline constexpr int STDOUT_UNIT = 6;
inline constexpr int MAX_UNIT = 99;
// Bytes asked of the system per read. Small enough that the buffer stays in
// a core's cache beside the data the program works on, large enough that the
// calls cost nothing in comparison.
inline constexpr std::size_t INPUT_BLOCK = std::size_t{1} << 16;

// Where an input unit takes its bytes from instead of its file: the query
// tool's parallel driver hands the reader bytes it has already read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `room` (> 0) bytes to dst; 0 only at the end of the file.
  virtual std::size_t next(char* dst, std::size_t room) = 0;
};

class Input {
 public:
  Input(int unit, int fd, std::string name);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // The bytes read and not yet consumed: [begin(), end()).
  const char* begin() const { return data_.get() + start_; }
  const char* end() const { return data_.get() + filled_; }
  // Marks everything before p (within [begin(), end()]) as consumed.
  void consume_to(const char* p) { start_ = static_cast<std::size_t>(p - data_.get()); }
  // Reads more bytes behind end(), keeping the unconsumed ones (pointers into
  // the buffer are invalidated). Returns false, reading nothing, at end of file.
  bool refill();
  // The buffer's size: one block, larger only while a single value needs it.
  std::size_t capacity() const { return capacity_; }

  // Bytes are taken from `source` (nullptr: from the file again).
  void set_source(ByteSource* source) { source_ = source; }
  // Drops the bytes not yet consumed.
  void discard() { start_ = filled_ = 0; }
  // One read of the file into dst: the bytes read, 0 at its end, -1 when the
  // system reports a failure (read_failed() then reports it).
  long read_file(char* dst, std::size_t room);
  [[noreturn]] void read_failed() const;
  int fd() const { return fd_; }

 private:
  int unit_;
  int fd_;
  std::string name_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t start_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
  ByteSource* source_ = nullptr;
};

class Output;
namespace unit_state {
// The one output unit that may hold ended records not yet handed over.
inline Output* pending = nullptr;
}  // namespace unit_state

// Ended records are handed to the system once they fill this much (and
// before every read of input): large writes, for a file system that charges
// each write.
inline constexpr std::size_t OUTPUT_BLOCK = std::size_t{1} << 20;

class Output {
 public:
  Output(int unit, int fd, std::string name, bool is_stdout);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // Writes one record: the body, then CR LF.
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
    // The usual case inline: room for the record end, no other unit's
    // records to hand over first, no record-by-record output.
    if (unit_state::pending == this && capacity_ - filled_ >= 2 && !flush_each_record_) [[likely]] {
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

  int unit_;
  int fd_;
  std::string name_;
  bool is_stdout_;
  bool flush_each_record_;
  bool cut_done_ = false;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t filled_ = 0;  // bytes in the buffer, the current record included
  std::size_t ended_ = 0;   // bytes of ended records
};

// Connects a unit to an existing file for reading.
void open_input(int unit, std::string_view name);
// Connects a unit to a file for writing (created when absent, not emptied),
// locked for the rest of the run.
void open_output(int unit, std::string_view name);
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
