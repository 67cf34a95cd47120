// A child process of the fault tests that the test drives while it runs:
// its standard streams given or captured, a hook run in the child before the
// program starts (limits), and its end with the peak of its resident memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child.h"

namespace zolvek::faults {

struct Launch {
  std::vector<std::string> argv;
  std::filesystem::path folder;    // the child's working directory
  std::filesystem::path captures;  // where captured streams are kept
  int stdout_fd = -1;              // -1: captured
  int stderr_fd = -1;              // -1: captured
  std::function<void()> in_child;  // runs in the child just before the program
};

struct Ended {
  bool exited = false;
  int status = -1;  // the low 8 bits of the exit status
  int signal = 0;   // the signal that ended it, if any
  long peak_kb = 0;
  std::string out, err;  // when captured
};

class Child {
 public:
  explicit Child(Launch launch) : launch_(std::move(launch)) {
    std::vector<char*> words;
    for (std::string& word : launch_.argv) words.push_back(word.data());
    words.push_back(nullptr);
    const std::string out = (launch_.captures / "stdout").string();
    const std::string err = (launch_.captures / "stderr").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out_fd = launch_.stdout_fd >= 0
                             ? launch_.stdout_fd
                             : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = launch_.stderr_fd >= 0
                             ? launch_.stderr_fd
                             : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in_fd = ::open("/dev/null", O_RDONLY);
      if (out_fd < 0 || err_fd < 0 || in_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0 ||
          ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 ||
          ::chdir(launch_.folder.c_str()) != 0) {
        ::_exit(test_support::SETUP_FAILED);
      }
      if (launch_.in_child) launch_.in_child();
      ::execv(words[0], words.data());
      ::_exit(test_support::EXEC_FAILED);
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

  Ended wait() {
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    waited_ = true;
    Ended ended;
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ended.peak_kb = usage.ru_maxrss;
    if (launch_.stdout_fd < 0)
      ended.out = test_support::read_whole_file(launch_.captures / "stdout").value_or("");
    if (launch_.stderr_fd < 0)
      ended.err = test_support::read_whole_file(launch_.captures / "stderr").value_or("");
    return ended;
  }

 private:
  Launch launch_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

}  // namespace zolvek::faults
