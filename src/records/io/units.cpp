#include "records/io/units.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "records/io/failure.h"
#include "records/io/opened_files.h"

namespace zolvek::records {
namespace {

constexpr std::size_t OUTPUT_CAPACITY = 2 * OUTPUT_BLOCK;
// The name that failure reports show for standard output.
constexpr std::string_view STDOUT_NAME = "/dev/stdout";
constexpr std::string_view STDIN_NAME = "/dev/stdin";
constexpr std::string_view LF_RECORD_END = "\n";

// SIGPIPE was ignored when the process started (its parent ignored it): a
// broken pipe is then a failed write, as for any program started so. A fact
// of the process, learnt once by ignore_write_signals().
bool broken_pipe_signal_inherited_ignored = false;

int open_message(int error) {
  switch (error) {
    case ENOENT:
      return message::FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return message::PERMISSION_DENIED;
    // A plain file where the path needs a directory: the directory is missing.
    case ENOTDIR:
      return message::FILE_NOT_FOUND;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return message::NAME_ERROR;
    case ENXIO:
    case ENODEV:
      return message::NO_SUCH_DEVICE;
    default:
      return message::OPEN_FAILURE;
  }
}

// The message of an open that failed with `error`. A name that ends in a
// slash names a folder: creating it as a file fails with EISDIR also when the
// folder does not exist, which is a missing folder (29), not a folder given
// as the file (9).
int open_failure_message(int error, const std::string& path, int flags) {
  struct stat info {};
  if (error == EISDIR && (flags & O_CREAT) != 0 && ::stat(path.c_str(), &info) != 0 &&
      errno == ENOENT) {
    return message::FILE_NOT_FOUND;
  }
  return open_message(error);
}

int open_or_fail(Context& context, int unit, std::string_view name, int flags) {
  // An empty name, or one with a NUL byte (which the system would cut short
  // and so open another file), is no valid name.
  if (name.empty() || name.find('\0') != std::string_view::npos)
    context.fail(message::NAME_ERROR, unit, name);
  std::string path(name);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) context.fail(open_failure_message(errno, path, flags), unit, name);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    context.fail(open_message(EISDIR), unit, name);
  }
  return fd;
}

// Nobody reads the records any more: the process ends as SIGPIPE ends a
// filter that has not asked to ignore it (status 128 + 13 in the shell).
[[noreturn]] void end_as_broken_pipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  ::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // not reached: the signal ends the process
}

// Empties a file opened for writing: false on an error of the system's. A
// device or pipe cannot be cut and need not be; a regular file that is
// empty already is left alone, since cutting it changes nothing and some
// file systems write a file cut to nothing out to the disk when it is
// closed, which would cost a large output as much time again as writing it.
bool cut_to_empty(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return true;
  return ::ftruncate(fd, 0) == 0 || errno == EINVAL;
}

template <typename T>
std::unique_ptr<T[]> allocate_or_fail(Context& context, std::size_t size, int unit,
                                      std::string_view name) {
  try {
    return std::make_unique_for_overwrite<T[]>(size);
  } catch (const std::bad_alloc&) {
    context.fail(message::RECORD_TOO_LONG, unit, name);
  }
}

}  // namespace

// ---- The locks of the run's output files ----
//
// The calibration writes valores_malos.dat twice, and another run must not
// write it in between. A second descriptor of the locked open file keeps the
// lock.

void Context::release_locks() {
  for (const HeldLock& lock : held_locks_) ::close(lock.fd);
  held_locks_.clear();
}

// Forgets the locks of files that no name reaches any more, so that a
// process that writes, removes and writes again keeps no descriptor for each.
void Context::forget_removed_files() {
  std::erase_if(held_locks_, [](const HeldLock& lock) {
    struct stat info {};
    if (::fstat(lock.fd, &info) == 0 && info.st_nlink > 0) return false;
    ::close(lock.fd);
    return true;
  });
}

// An advisory lock on a regular file opened for writing, so that two runs
// never write one file at once: the run that opens it second ends with
// failure 30 before it writes. The system drops the lock when the process
// ends, however it ends. Devices and pipes are shared by nature and not
// locked; where the file system cannot lock, the run goes on unlocked.
void Context::lock_or_fail(int fd, int unit, std::string_view name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  for (const HeldLock& lock : held_locks_) {
    if (lock.device == info.st_dev && lock.inode == info.st_ino) return;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno != EWOULDBLOCK) return;
    ::close(fd);
    fail(message::OPEN_FAILURE, unit, name, "the file is locked by another process");
  }
  forget_removed_files();
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) held_locks_.push_back({info.st_dev, info.st_ino, kept});
}

// ---- Input ----

Input::Input(Context& context, int unit, int fd, std::string name)
    : context_(context), unit_(unit), fd_(fd), name_(std::move(name)), capacity_(INPUT_BLOCK) {
  data_ = allocate_or_fail<char>(context_, capacity_, unit_, name_);
  begin_ = end_ = data_.get();
}

Input::~Input() {
  ::close(fd_);
}

void Input::own_unconsumed(std::size_t room) {
  const std::size_t kept = static_cast<std::size_t>(end_ - begin_);
  if (capacity_ - kept < room) {
    std::size_t larger = capacity_ * 2;
    while (larger - kept < room) larger *= 2;
    auto grown = allocate_or_fail<char>(context_, larger, unit_, name_);
    if (kept > 0) std::memcpy(grown.get(), begin_, kept);
    data_ = std::move(grown);
    capacity_ = larger;
  } else if (begin_ != data_.get() && kept > 0) {
    std::memmove(data_.get(), begin_, kept);
  }
  begin_ = data_.get();
  end_ = begin_ + kept;
}

bool Input::refill() {
  if (held_ != nullptr) {
    const std::string_view piece = held_->next();
    if (!piece.empty()) {
      end_offset_ += piece.size();
      if (begin_ == end_) {  // the usual case: the piece is read where it lies
        begin_ = piece.data();
        end_ = begin_ + piece.size();
        return true;
      }
      own_unconsumed(piece.size());  // a value across pieces: joined
      std::memcpy(data_.get() + (end_ - begin_), piece.data(), piece.size());
      end_ += piece.size();
      return true;
    }
    held_ = nullptr;
  }
  if (at_end_) return false;
  // The read may wait (a pipe, a terminal): what was answered so far goes
  // first.
  context_.flush_pending();
  own_unconsumed(1);  // grows only when the unconsumed bytes fill the buffer
  const std::size_t filled = static_cast<std::size_t>(end_ - begin_);
  const std::size_t n = read_file(data_.get() + filled, capacity_ - filled);
  if (n == 0) {
    if (read_failed_) read_failed();
    at_end_ = true;
    return false;
  }
  end_ += n;
  end_offset_ += n;
  return true;
}

std::size_t Input::read_file(char* dst, std::size_t room) {
  if (read_failed_) read_failed();
  for (;;) {
    ssize_t n = ::read(fd_, dst, room);
    if (n >= 0) {
      if (as_filter_) line_ends_read_ += static_cast<std::uint64_t>(std::count(dst, dst + n, '\n'));
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      read_failed_ = true;
      return 0;
    }
  }
}

void Input::read_failed() const {
  context_.fail(message::READ_ERROR, unit_, name_);
}

// ---- Output ----

Output::Output(Context& context, int unit, int fd, std::string name, bool is_stdout)
    : context_(context),
      unit_(unit),
      fd_(fd),
      name_(std::move(name)),
      is_stdout_(is_stdout),
      flush_each_record_(is_stdout && ::isatty(fd) == 1),
      inline_end_(!flush_each_record_),
      cut_done_(is_stdout),
      record_end_(RECORD_END),
      capacity_(OUTPUT_CAPACITY) {
  ignore_write_signals();
  data_ = allocate_or_fail<char>(context_, capacity_, unit_, name_);
}

Output::~Output() {
  if (context_.pending_ == this) context_.pending_ = nullptr;
  if (!is_stdout_ && fd_ >= 0) ::close(fd_);
}

void Output::disconnect() {
  flush();
  if (is_stdout_ || fd_ < 0) return;
  // Some file systems report a failed write only when the file is closed.
  int result = ::close(fd_);
  fd_ = -1;
  if (result != 0 && errno != EINTR) context_.fail(message::WRITE_ERROR, unit_, name_);
}

char* Output::reserve_more(std::size_t n) {
  flush();
  if (capacity_ - filled_ < n) {
    // A record longer than the buffer: keep its start and grow.
    std::size_t larger = capacity_;
    while (larger - filled_ < n) larger *= 2;
    auto grown = allocate_or_fail<char>(context_, larger, unit_, name_);
    std::memcpy(grown.get(), data_.get(), filled_);
    data_ = std::move(grown);
    capacity_ = larger;
  }
  return data_.get() + filled_;
}

void Output::set_record_end(std::string_view end) {
  record_end_ = end == LF_RECORD_END ? LF_RECORD_END : RECORD_END;
  inline_end_ = !flush_each_record_ && record_end_ == RECORD_END;
}

void Output::write_record(std::string_view body) {
  std::memcpy(reserve(body.size()), body.data(), body.size());
  commit(body.size());
  end_record();
}

// The record end when the inline way (units.h) cannot take it.
void Output::end_record_first() {
  std::memcpy(reserve(record_end_.size()), record_end_.data(), record_end_.size());
  commit(record_end_.size());
  if (context_.pending_ != this) {
    // Another unit's records go first; this record is not ended if they fail.
    context_.flush_pending();
    context_.pending_ = this;
  }
  ended_ = filled_;
  if (ended_ >= OUTPUT_BLOCK || flush_each_record_) flush();
}

void Output::append_records(const char* records, std::size_t count, std::size_t record_size) {
  const std::size_t bytes = count * record_size;
  if (bytes > 0) std::memcpy(reserve(bytes), records, bytes);
  end_records(count, record_size);
}

void Output::end_records(std::size_t count, std::size_t record_size) {
  if (count > 0 && context_.pending_ != this) {
    // As for end_record(): another unit's records go first.
    context_.flush_pending();
    context_.pending_ = this;
  }
  filled_ += count * record_size;
  while (count > 0) {
    // The records up to the first that brings the ended bytes to a block.
    const std::size_t to_block = OUTPUT_BLOCK > ended_ ? OUTPUT_BLOCK - ended_ : 1;
    std::size_t n = flush_each_record_ ? 1 : (to_block + record_size - 1) / record_size;
    n = std::min(n, count);
    ended_ += n * record_size;
    if (ended_ >= OUTPUT_BLOCK || flush_each_record_) flush();
    count -= n;
  }
}

void Output::lend_records(std::string_view records) {
  if (records.size() < LEND_FROM) {
    append_records(records.data(), 1, records.size());
    return;
  }
  // The room that append_records would copy them into, taken the same way.
  const std::size_t at = static_cast<std::size_t>(reserve(records.size()) - data_.get());
  lent_.push_back({at, records});
  end_records(1, records.size());
}

void Output::own_lent() {
  for (const Lent& lent : lent_)
    std::memcpy(data_.get() + lent.at, lent.bytes.data(), lent.bytes.size());
  lent_.clear();
}

void Output::flush() {
  write_out(true);
}

void Output::flush_quietly() {
  write_out(false);
}

bool Output::write_out(bool report_errors) {
  if (ended_ == 0) return true;
  if (!cut_done_) {
    // The first record cuts the file; a device or pipe cannot be cut and need not be.
    if (!cut_to_empty(fd_) && report_errors) context_.fail(message::WRITE_ERROR, unit_, name_);
    cut_done_ = true;
  }
  // The ended bytes in their order: the buffer's, and those lent in their rooms.
  std::vector<iovec> pieces;
  pieces.reserve(2 * lent_.size() + 1);
  std::size_t from = 0;
  auto piece = [&pieces](const char* p, std::size_t n) {
    if (n > 0) pieces.push_back({const_cast<char*>(p), n});
  };
  for (const Lent& lent : lent_) {
    piece(data_.get() + from, lent.at - from);
    piece(lent.bytes.data(), lent.bytes.size());
    from = lent.at + lent.bytes.size();
  }
  piece(data_.get() + from, ended_ - from);
  std::size_t done = 0;
  std::size_t next = 0;  // the first piece not written whole
  while (done < ended_) {
    ssize_t n = ::writev(fd_, pieces.data() + next,
                         static_cast<int>(std::min<std::size_t>(pieces.size() - next, IOV_MAX)));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      for (auto left = static_cast<std::size_t>(n); left > 0;) {
        iovec& p = pieces[next];
        const std::size_t taken = std::min(left, p.iov_len);
        p.iov_base = static_cast<char*>(p.iov_base) + taken;
        p.iov_len -= taken;
        left -= taken;
        if (p.iov_len == 0) ++next;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EPIPE && context_.quiet_broken_pipe_) {
      end_as_broken_pipe();
    } else {
      own_lent();  // the bytes sent, whole in the buffer to look at
      cut_torn_record(done);
      // Drop what could not be written so that a later close does not retry it.
      filled_ = ended_ = 0;
      if (report_errors) context_.fail(message::WRITE_ERROR, unit_, name_);
      return false;
    }
  }
  lent_.clear();
  std::memmove(data_.get(), data_.get() + ended_, filled_ - ended_);
  filled_ -= ended_;
  ended_ = 0;
  return true;
}

// The first `written` bytes of the buffer reached the file before a write
// failed; a record among them that was cut short is cut off the file again.
// Files that cannot be cut (pipes, devices) keep what they got.
void Output::cut_torn_record(std::size_t written) {
  std::string_view sent(data_.get(), written);
  std::size_t whole = sent.rfind(record_end_);
  whole = whole == std::string_view::npos ? 0 : whole + record_end_.size();
  const auto torn = static_cast<off_t>(written - whole);
  if (torn == 0) return;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position >= torn) {
    while (::ftruncate(fd_, position - torn) != 0 && errno == EINTR) {
    }
  }
}

// Standard output, when it is a regular file, is locked as an output file
// is. The lock is taken on a description of the file of its own (reopened
// through /proc), not on the one that the process shares with its parent: a
// shell that keeps that one open would hold the lock after the run. Without
// /proc the run goes on unlocked.
void Context::lock_standard_output(int unit) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const std::string reopened = "/proc/self/fd/" + std::to_string(STDOUT_FILENO);
  int fd = ::open(reopened.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = ::open(reopened.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  lock_or_fail(fd, unit, STDOUT_NAME);
  ::close(fd);  // the lock stays with the copy that lock_or_fail keeps
}

// ---- The unit table ----

Context::Slot& Context::slot(int unit) {
  if (unit < 0 || unit > MAX_UNIT) std::abort();  // unit numbers are fixed in the code
  return slots_[static_cast<std::size_t>(unit)];
}

void Context::flush_pending() {
  if (pending_ != nullptr) pending_->flush();
}

void ignore_write_signals() {
  static const bool ignored = [] {
    broken_pipe_signal_inherited_ignored = ::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

void Context::open_input(int unit, std::string_view name) {
  flush_pending();
  close(unit);
  int fd = open_or_fail(*this, unit, name, O_RDONLY);
  check_opened_file(*this, fd, name, Access::Read);
  slot(unit).input = std::make_unique<Input>(*this, unit, fd, std::string(name));
}

void Context::open_output(int unit, std::string_view name, Opening opening) {
  flush_pending();
  close(unit);
  int fd = open_or_fail(*this, unit, name, O_WRONLY | O_CREAT);
  check_opened_file(*this, fd, name, Access::Write);
  lock_or_fail(fd, unit, name);
  // Emptied only once locked, so that a run that cannot have the file
  // leaves it as it was. A device or pipe cannot be cut and need not be.
  if (opening == Opening::Replace && !cut_to_empty(fd)) {
    ::close(fd);
    fail(message::WRITE_ERROR, unit, name);
  }
  slot(unit).output = std::make_unique<Output>(*this, unit, fd, std::string(name), false);
}

void Context::open_standard_input(int unit) {
  flush_pending();
  close(unit);
  // A copy of the descriptor, which the unit closes as it closes a file's.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(open_message(errno), unit, STDIN_NAME);
  check_opened_file(*this, fd, STDIN_NAME, Access::Read);
  // A pipe's buffer as large as a block of the query pipeline, where the
  // system allows it: the writer and this reader then take turns a block at
  // a time, not every 64 KiB (nothing is lost where it does not).
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  slot(unit).input = std::make_unique<Input>(*this, unit, fd, std::string(STDIN_NAME));
}

void Context::open_standard_output(int unit) {
  flush_pending();
  close(unit);
  if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) fail(open_message(errno), unit, STDOUT_NAME);
  check_opened_file(*this, STDOUT_FILENO, STDOUT_NAME, Access::Write);
  lock_standard_output(unit);
  slot(unit).output =
      std::make_unique<Output>(*this, unit, STDOUT_FILENO, std::string(STDOUT_NAME), true);
}

void Context::end_quietly_on_broken_pipe() {
  ignore_write_signals();  // learns how the process started
  quiet_broken_pipe_ = !broken_pipe_signal_inherited_ignored;
}

void Context::close(int unit) {
  flush_pending();
  Slot& s = slot(unit);
  s.input.reset();
  if (s.output) {
    s.output->disconnect();
    s.output.reset();
  }
}

void Context::close_all() {
  for (int unit = 0; unit <= MAX_UNIT; ++unit) close(unit);
  release_locks();
  forget_opened_files(*this);
}

void Context::close_all_after_failure() {
  for (Slot& s : slots_) {
    s.input.reset();
    if (s.output) {
      s.output->flush_quietly();
      s.output.reset();
    }
  }
  release_locks();
  forget_opened_files(*this);
}

Input& Context::input(int unit) {
  Slot& s = slot(unit);
  if (!s.input) std::abort();
  return *s.input;
}

Output& Context::output(int unit) {
  Slot& s = slot(unit);
  if (!s.output) {
    if (unit != STDOUT_UNIT) std::abort();
    lock_standard_output(unit);
    s.output = std::make_unique<Output>(*this, unit, STDOUT_FILENO, std::string(STDOUT_NAME), true);
  }
  return *s.output;
}

// ---- The calling thread's unit table ----

void open_input(int unit, std::string_view name) {
  Context::current().open_input(unit, name);
}

void open_output(int unit, std::string_view name, Opening opening) {
  Context::current().open_output(unit, name, opening);
}

void open_standard_input(int unit) {
  Context::current().open_standard_input(unit);
}

void open_standard_output(int unit) {
  Context::current().open_standard_output(unit);
}

void end_quietly_on_broken_pipe() {
  Context::current().end_quietly_on_broken_pipe();
}

void close(int unit) {
  Context::current().close(unit);
}

void flush_pending() {
  Context::current().flush_pending();
}

void close_all() {
  Context::current().close_all();
}

void close_all_after_failure() {
  Context::current().close_all_after_failure();
}

Input& input(int unit) {
  return Context::current().input(unit);
}

Output& output(int unit) {
  return Context::current().output(unit);
}

}  // namespace zolvek::records
