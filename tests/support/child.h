// Runs a program of the project as a child process in a given folder, with
// its standard streams captured in files or given, a hook run in the child
// before the program starts (limits, settings), and reports how it ended.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/folder.h"
#include "support/outcome.h"

namespace zolvek::test_support {

// The user and group an unprivileged child runs as (nobody, nogroup).
inline constexpr uid_t NOBODY = 65534;
inline constexpr gid_t NOGROUP = 65534;

// Exit statuses of a child that could not get as far as the program.
inline constexpr int SETUP_FAILED = 125;
inline constexpr int PRIVILEGES_KEPT = 124;
inline constexpr int EXEC_FAILED = 127;

struct Launch {
  std::vector<std::string> argv{};     // the program, then its arguments
  std::filesystem::path folder = ".";  // the child's working directory
  // Where captured streams are kept: a folder outside the child's own.
  std::filesystem::path captures = ".";
  std::string stdout_path{};         // standard output to this file; empty: captured
  int stdout_fd = -1;                // standard output to this descriptor; -1: as stdout_path says
  int stderr_fd = -1;                // standard error to this descriptor; -1: captured
  bool as_nobody = false;            // drop root's privileges in the child
  std::function<void()> in_child{};  // runs in the child just before the program
};

// In a child: gives up root's privileges for nobody's (nothing to do when not root).
inline bool drop_privileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(NOGROUP) == 0 && ::setuid(NOBODY) == 0 &&
         ::geteuid() == NOBODY;
}

// A copy of `program` that nobody may run wherever the checkout lies (a
// folder of mode 0700 above the build keeps nobody from the built programs):
// in a folder of this process's under the temporary folder, open to everyone
// to search, the copy of mode 0755 and of the same name. Each program is
// copied once; the folder goes when the process that made it ends.
inline std::filesystem::path runnable_by_nobody(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  struct Copies {
    pid_t owner = ::getpid();
    fs::path folder = new_folder("zolvek-programs");
    std::map<fs::path, fs::path> made;
    std::mutex lock;
    Copies() {
      fs::permissions(folder,
                      fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    ~Copies() {
      std::error_code ignored;
      if (::getpid() == owner) fs::remove_all(folder, ignored);
    }
  };
  static Copies copies;
  const std::lock_guard guard(copies.lock);
  auto [at, added] = copies.made.try_emplace(program);
  if (added) {
    at->second = copies.folder / program.filename();
    fs::copy_file(program, at->second, fs::copy_options::overwrite_existing);
    fs::permissions(at->second, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  }
  return at->second;
}

// The program a child runs: as nobody under root, the copy that nobody may
// run; otherwise the program itself.
inline std::string program_to_run(const std::string& program, bool as_nobody) {
  return as_nobody && ::geteuid() == 0 ? runnable_by_nobody(program).string() : program;
}

// Runs `probe` as nobody in a child of this process and gives its exit
// status: what the probe returns, NOT_NOBODY when root's privileges cannot
// be dropped, -1 when the child did not exit.
inline constexpr int NOT_NOBODY = 2;
inline int probe_as_nobody(const std::function<int()>& probe) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(drop_privileges() ? probe() : NOT_NOBODY);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why a child of this process cannot run `program` as nobody, or nothing
// when it can: as root, it must be able to give up root's privileges and
// then to run the copy of runnable_by_nobody. (Not root, a child runs as this
// user and has nothing to give up.)
inline std::optional<std::string> cannot_run_as_nobody(std::string_view program) {
  const std::string runnable = program_to_run(std::string(program), true);
  switch (probe_as_nobody([&] { return ::access(runnable.c_str(), X_OK) == 0 ? 0 : 3; })) {
    case 0:
      return std::nullopt;
    case NOT_NOBODY:
      return "root's privileges cannot be dropped to nobody here";
    case 3:
      return "nobody may not run " + runnable;
    default:
      return "the probe child failed";
  }
}

// A running child; killed and waited for if the object goes first.
class Child {
 public:
  explicit Child(Launch launch) : launch_(std::move(launch)) {
    launch_.argv.at(0) = program_to_run(launch_.argv[0], launch_.as_nobody);
    std::vector<char*> words;
    for (std::string& word : launch_.argv) words.push_back(word.data());
    words.push_back(nullptr);
    const std::string out = (launch_.captures / "stdout").string();
    const std::string err = (launch_.captures / "stderr").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const char* out_name =
          launch_.stdout_path.empty() ? out.c_str() : launch_.stdout_path.c_str();
      const int out_fd = launch_.stdout_fd >= 0
                             ? launch_.stdout_fd
                             : ::open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = launch_.stderr_fd >= 0
                             ? launch_.stderr_fd
                             : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in_fd = ::open("/dev/null", O_RDONLY);
      if (out_fd < 0 || err_fd < 0 || in_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0 ||
          ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 ||
          ::chdir(launch_.folder.c_str()) != 0) {
        ::_exit(SETUP_FAILED);
      }
      if (launch_.as_nobody && !drop_privileges()) ::_exit(PRIVILEGES_KEPT);
      if (launch_.in_child) launch_.in_child();
      ::execv(words[0], words.data());
      ::_exit(EXEC_FAILED);
    }
  }
  ~Child() {
    if (!waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  Outcome wait() {
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    waited_ = true;
    Outcome ended;
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ended.peak_kb = usage.ru_maxrss;
    if (launch_.stdout_fd < 0 && launch_.stdout_path.empty())
      ended.out = read_whole_file(launch_.captures / "stdout").value_or("");
    if (launch_.stderr_fd < 0)
      ended.err = read_whole_file(launch_.captures / "stderr").value_or("");
    return ended;
  }

 private:
  Launch launch_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Runs the child to its end.
inline Outcome run_child(Launch launch) {
  return Child(std::move(launch)).wait();
}

}  // namespace zolvek::test_support
