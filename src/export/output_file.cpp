#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zolvek::export_grid {
namespace {

// The links followed from OUTPUT.tif to the file it names, at most: the
// system's own limit on the links of one path.
constexpr int MOST_LINKS = 40;

// The kinds of file that a write never replaces: replacing a device, a FIFO
// or a socket would take its name from whatever uses it, and a folder holds
// other files.
struct RefusedKind {
  mode_t type;
  std::string_view kind;
};
constexpr RefusedKind REFUSED_KINDS[] = {{S_IFDIR, "a folder"},
                                         {S_IFCHR, "a character device"},
                                         {S_IFBLK, "a block device"},
                                         {S_IFIFO, "a FIFO"},
                                         {S_IFSOCK, "a socket"}};

std::string_view refused_kind(mode_t mode) {
  for (const RefusedKind& refused : REFUSED_KINDS) {
    if ((mode & S_IFMT) == refused.type) return refused.kind;
  }
  return {};
}

// The temporary file of the write under way, for the signal handler to
// remove; armed only while it exists.
char pending_name[4096];
volatile std::sig_atomic_t pending_armed = 0;

// The signals whose default action ends the process, besides the real-time
// ones and SIGXFSZ (ignored instead, so that the write fails); SIGKILL and
// SIGSTOP cannot be caught.
constexpr int TERMINATING[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                               SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                               SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Only async-signal-safe calls: the name was prepared before the handler
// was armed. SA_RESETHAND has restored the default action, and the signal
// raised again is delivered when the handler returns, so the process ends
// by it as it would have without the handler.
extern "C" void remove_pending_and_reraise(int signal) {
  if (pending_armed) ::unlink(pending_name);
  ::raise(signal);
}

// Catches the signal unless the process has another disposition for it than
// the default: a signal it was started ignoring stays ignored, and a handler
// already there (a sanitizer's) is kept.
void catch_terminating(int signal) {
  struct sigaction former {};
  if (::sigaction(signal, nullptr, &former) != 0 || (former.sa_flags & SA_SIGINFO) != 0 ||
      former.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = remove_pending_and_reraise;
  ::sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

void catch_terminating_signals() {
  static const bool caught = [] {
    for (int signal : TERMINATING) catch_terminating(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catch_terminating(signal);
    // Beyond a file-size limit a write then fails with EFBIG, reported as
    // any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)caught;
}

// Whether the rename may put the file at `path`: nothing there, or a regular file.
bool replaceable(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

}  // namespace

OutputTarget output_target(const std::string& name) {
  std::filesystem::path path(name);
  for (int links = 0; links <= MOST_LINKS; ++links) {
    struct stat info {};
    // A name that is not there is a new file; any other failure is the write's.
    if (::lstat(path.c_str(), &info) != 0) return {.path = path.string()};
    if (!S_ISLNK(info.st_mode)) {
      return {.path = path.string(), .refused_kind = refused_kind(info.st_mode)};
    }
    std::error_code error;
    const std::filesystem::path linked = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = linked.is_absolute() ? linked : path.parent_path() / linked;
  }
  return {.path = path.string(), .reachable = false};
}

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
  const std::filesystem::path path(target);
  std::string hidden(1, '.');
  hidden.append(path.filename().string()).append(".XXXXXX");
  name_ = (path.parent_path() / hidden).string();
  if (name_.size() >= sizeof pending_name) return;
  catch_terminating_signals();
  std::memcpy(pending_name, name_.c_str(), name_.size() + 1);
  // Armed first: mkstemp completes the name before it creates the file.
  pending_armed = 1;
  const int fd = ::mkstemp(pending_name);
  if (fd < 0) {
    pending_armed = 0;
    return;
  }
  name_ = pending_name;
  // mkstemp's mode is 0600; the result gets the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  created_ = ::fchmod(fd, 0666 & ~mask) == 0;
  created_ = ::close(fd) == 0 && created_;
}

TemporaryFile::~TemporaryFile() {
  if (pending_armed) ::unlink(name_.c_str());
  pending_armed = 0;
}

bool TemporaryFile::commit() {
  const int fd = ::open(name_.c_str(), O_RDONLY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  // The target is looked at again: something else may stand there by now.
  if (!synced || !replaceable(target_) || std::rename(name_.c_str(), target_.c_str()) != 0) {
    return false;
  }
  pending_armed = 0;
  return true;
}

}  // namespace zolvek::export_grid
