// Runs a program of the project as a child process in a given folder, with
// its standard streams captured in files, and reports how it ended.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace zolvek::test_support {

// The user and group an unprivileged child runs as (nobody, nogroup).
inline constexpr uid_t NOBODY = 65534;
inline constexpr gid_t NOGROUP = 65534;

// Exit statuses of a child that could not get as far as the program.
inline constexpr int SETUP_FAILED = 125;
inline constexpr int PRIVILEGES_KEPT = 124;
inline constexpr int EXEC_FAILED = 127;

struct ChildRun {
  bool exited = false;  // false when a signal ended it
  int status = -1;      // the low 8 bits of the exit status; -1 when it did not exit
  int signal = 0;       // the signal that ended it, if any
  std::string out;      // standard output, when captured
  std::string err;      // standard error
};

struct ChildOptions {
  std::filesystem::path folder = ".";  // the child's working directory
  std::string stdout_path;             // empty: captured into ChildRun::out
  bool as_nobody = false;              // drop root's privileges in the child
};

// In a child: gives up root's privileges for nobody's (nothing to do when not root).
inline bool drop_privileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(NOGROUP) == 0 && ::setuid(NOBODY) == 0 &&
         ::geteuid() == NOBODY;
}

// Runs argv[0] with the arguments argv[1..]; the captured streams are kept in
// `captures` (a folder outside the child's own) and read back.
inline ChildRun run_child(std::vector<std::string> argv, const std::filesystem::path& captures,
                          const ChildOptions& options = {}) {
  const std::filesystem::path out = captures / "stdout", err = captures / "stderr";
  std::vector<char*> words;
  for (std::string& word : argv) words.push_back(word.data());
  words.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const char* out_name = options.stdout_path.empty() ? out.c_str() : options.stdout_path.c_str();
    const int out_fd = ::open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in_fd = ::open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || in_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0 ||
        ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 ||
        ::chdir(options.folder.c_str()) != 0) {
      ::_exit(SETUP_FAILED);
    }
    if (options.as_nobody && !drop_privileges()) ::_exit(PRIVILEGES_KEPT);
    ::execv(words[0], words.data());
    ::_exit(EXEC_FAILED);
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  ChildRun run;
  run.exited = WIFEXITED(wait_status);
  run.status = run.exited ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  run.out = options.stdout_path.empty() ? read_whole_file(out).value_or("") : "";
  run.err = read_whole_file(err).value_or("");
  return run;
}

}  // namespace zolvek::test_support
