// Files shared where they must not be: a file to be written that is a file
// read (or another file written), reached by a link or by its own name, and
// an output file that another run is writing. Each is refused before a byte
// is written; devices and standard streams stay free to share.
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <map>
#include <thread>

#include "programs.h"

namespace zolvek::faults {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view QUERIES = "40.5 -5.25\n41.0 0.0\n";
constexpr std::string_view OBSERVATIONS = "-5.0 41.0 12.3\n-4.0 42.0 12.4\n-11.0 41.0 9.9\n";
constexpr std::string_view EARLIER_REJECTIONS = "  -11.00000       41.00000       9.900000    \r\n";
constexpr std::string_view ROWS = "1.5 2.5 9.0\n3.5 4.5 9.0\n";

struct Program {
  std::string_view executable;
  std::string_view command;
  std::vector<std::string> args;
};
const Program TOOL_RUN{TOOL, "zolvek", {}};
const Program CALIBRATE_RUN{CALIBRATE, "zolvek-calibrate", {"obs.dat", "0.1", "2", "2"}};
const Program MATRIX_RUN{MATRIX, "zolvek-matrix", {"2", "2"}};

class SharedFiles : public RunFolder {
 protected:
  // The inputs of every program, and valores_malos.dat of an earlier calibration.
  void inputs() {
    write("ZOLVEK.dat", constant_grid());
    write("Input.dat", QUERIES);
    write("obs.dat", OBSERVATIONS);
    write("valores_malos.dat", EARLIER_REJECTIONS);
    write("matrix.dat", ROWS);
  }

  // The program in the folder, its arguments replaced when given. A
  // file-size limit ends a run that would write without end (its answers
  // read back as queries) with failure 38 instead of filling the disk, and
  // an alarm one that would wait for ever (on the FIFO of another run).
  Launch launch(const Program& program, std::optional<std::vector<std::string>> args = {}) const {
    Launch l;
    l.argv = {std::string(program.executable)};
    const auto& words = args ? *args : program.args;
    l.argv.insert(l.argv.end(), words.begin(), words.end());
    l.folder = dir_;
    l.captures = root_;
    l.in_child = [] {
      constexpr rlim_t FILE_LIMIT = 16 << 20;
      const rlimit limit{FILE_LIMIT, FILE_LIMIT};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::alarm(60);
    };
    return l;
  }

  Outcome run(const Program& program, std::optional<std::vector<std::string>> args = {}) const {
    Outcome ended = Child(launch(program, std::move(args))).wait();
    EXPECT_TRUE(ended.exited) << program.command << " was killed by signal " << ended.signal;
    return ended;
  }

  // Makes `name` a hard or a symbolic link to `target`.
  void link(const std::string& name, const std::string& target, bool hard) const {
    if (hard) {
      fs::create_hard_link(path(target), path(name));
    } else {
      fs::create_symlink(target, path(name));
    }
  }

  // Every entry of the folder: a link's target, or a file's content (a FIFO
  // is not read).
  using Snapshot = std::map<std::string, std::string>;
  Snapshot folder() const {
    Snapshot entries;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      entries[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                      : entry.is_fifo()  ? "(FIFO)"
                                         : read(entry.path()).value_or("(unreadable)");
    }
    return entries;
  }
  // The names of the entries made, removed or changed since `before`.
  std::vector<std::string> touched_since(const Snapshot& before) const {
    const Snapshot after = folder();
    std::vector<std::string> touched;
    for (const auto& [name, content] : after) {
      const auto was = before.find(name);
      if (was == before.end() || was->second != content) touched.push_back(name);
    }
    for (const auto& entry : before) {
      if (!after.contains(entry.first)) touched.push_back(entry.first);
    }
    return touched;
  }
};

// ---- A file written that is a file read ----

struct SameFileCase {
  const Program* program;
  std::string written;  // made a link to `other`
  std::string other;
  bool other_is_written;
};

const SameFileCase SAME_FILES[] = {
    {&TOOL_RUN, "Output.dat", "Input.dat", false},
    {&TOOL_RUN, "Output.dat", "ZOLVEK.dat", false},
    {&CALIBRATE_RUN, "valores_malos.dat", "obs.dat", false},
    {&CALIBRATE_RUN, "valores.dat", "obs.dat", false},
    {&CALIBRATE_RUN, "valores_malos.dat", "ZOLVEK.dat", false},
    {&CALIBRATE_RUN, "valores.dat", "valores_malos.dat", true},
    {&MATRIX_RUN, "grid.dat", "matrix.dat", false},
};

// What a case is, for the trace.
std::string described(const SameFileCase& c, bool hard) {
  return std::string(c.program->command) + ": " + c.written + (hard ? " hard" : " sym") +
         "-linked to " + c.other;
}

std::string same_file_record(const Program& program, const fs::path& written, const fs::path& other,
                             bool other_is_written) {
  return std::string(program.command) + ": the output file " + written.string() +
         " is the same file as the " + (other_is_written ? "output" : "input") + " file " +
         other.string() + "; nothing was written\r\n";
}

TEST_F(SharedFiles, AFileWrittenThroughALinkToAFileReadIsRefused) {
  for (const bool hard : {false, true}) {
    for (const SameFileCase& c : SAME_FILES) {
      SCOPED_TRACE(described(c, hard));
      inputs();
      fs::remove(path(c.written));
      link(c.written, c.other, hard);
      const auto before = folder();
      const Outcome result = run(*c.program);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err,
                same_file_record(*c.program, path(c.written), path(c.other), c.other_is_written));
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(touched_since(before), std::vector<std::string>{});
      fs::remove(path(c.written));
    }
  }
}

// The two outputs of the calibration, not there yet, made one file by links
// that dangle: opening them would create one file, written twice over.
TEST_F(SharedFiles, OutputsThatDanglingLinksMakeOneFileAreRefused) {
  using Links = std::vector<std::pair<std::string, std::string>>;  // name, target
  const std::string absolute_missing = path("missing.dat").string();
  const Links cases[] = {
      {{"valores_malos.dat", "valores.dat"}},
      {{"valores.dat", "valores_malos.dat"}},
      {{"valores.dat", "missing.dat"}, {"valores_malos.dat", "missing.dat"}},
      // The same name reached by a chain of links, relative and absolute.
      {{"valores.dat", "link.dat"},
       {"link.dat", "./missing.dat"},
       {"valores_malos.dat", absolute_missing}},
  };
  for (const Links& links : cases) {
    SCOPED_TRACE(links.front().first + " -> " + links.front().second);
    inputs();
    for (const char* name : {"valores_malos.dat", "valores.dat", "missing.dat", "link.dat"}) {
      fs::remove(path(name));
    }
    for (const auto& [name, target] : links) fs::create_symlink(target, path(name));
    const auto before = folder();
    const Outcome result = run(CALIBRATE_RUN);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, same_file_record(CALIBRATE_RUN, path("valores.dat"),
                                           path("valores_malos.dat"), true));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(touched_since(before), std::vector<std::string>{});
  }
  // Links that dangle to two names are two files.
  inputs();
  for (const char* name : {"valores_malos.dat", "valores.dat"}) fs::remove(path(name));
  fs::create_symlink("a.dat", path("valores_malos.dat"));
  fs::create_symlink("b.dat", path("valores.dat"));
  const Outcome result = run(CALIBRATE_RUN);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_regular_file(path("a.dat")));
  EXPECT_TRUE(fs::is_regular_file(path("b.dat")));
}

// OBSFILE names an output file itself: screening an earlier run's
// rejections again, say.
TEST_F(SharedFiles, AnObservationFileThatIsAnOutputFileIsRefused) {
  for (std::string obsfile : {"valores_malos.dat", "./valores.dat"}) {
    SCOPED_TRACE(obsfile);
    inputs();
    write(obsfile, OBSERVATIONS);
    const auto before = folder();
    const Outcome result = run(CALIBRATE_RUN, {{obsfile, "0.1", "2", "2"}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              same_file_record(CALIBRATE_RUN, path(fs::path(obsfile).filename().string()),
                               dir_ / obsfile, false));
    EXPECT_EQ(touched_since(before), std::vector<std::string>{});
    fs::remove(path(obsfile));
  }
}

// A link made after the names were compared, while the program waits for
// its grid (a FIFO here, fed once the link is made): the files are compared
// again as they are opened, before anything is read or emptied.
struct LateLink {
  SameFileCase link;
  std::optional<std::vector<std::string>> args;
};

const LateLink LATE_LINKS[] = {
    {{&TOOL_RUN, "Output.dat", "Input.dat", false}, {}},
    // A filter's output file is emptied as it is opened.
    {{&TOOL_RUN, "answers.txt", "Input.dat", false},
     {{"-g", "ZOLVEK.dat", "-i", "Input.dat", "-o", "answers.txt"}}},
    {{&CALIBRATE_RUN, "valores_malos.dat", "obs.dat", false}, {}},
    // Opened by ERROR2D after DATA wrote valores_malos.dat.
    {{&CALIBRATE_RUN, "valores.dat", "valores_malos.dat", true}, {}},
};

TEST_F(SharedFiles, ALinkMadeWhileTheGridIsReadIsRefused) {
  for (const bool hard : {false, true}) {
    for (const auto& [c, args] : LATE_LINKS) {
      SCOPED_TRACE(described(c, hard));
      inputs();
      fs::remove(path(c.written));
      fs::remove(path("ZOLVEK.dat"));
      ASSERT_EQ(::mkfifo(path("ZOLVEK.dat").c_str(), 0600), 0);
      const auto other = file(c.other);
      Child child(launch(*c.program, args));
      // Open once the program opens its grid: the names are compared by then.
      const int fifo = ::open(path("ZOLVEK.dat").c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      link(c.written, c.other, hard);
      const std::string& grid = constant_grid();
      for (std::size_t sent = 0; sent < grid.size();) {
        const ssize_t n = ::write(fifo, grid.data() + sent, grid.size() - sent);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
      }
      ::close(fifo);
      const Outcome result = child.wait();
      EXPECT_TRUE(result.exited) << "killed by signal " << result.signal;
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err,
                same_file_record(*c.program, path(c.written), path(c.other), c.other_is_written));
      // valores_malos.dat holds DATA's rejection, which is the earlier one.
      EXPECT_EQ(file(c.other), other);
      fs::remove(path(c.written));
      fs::remove(path("ZOLVEK.dat"));
    }
  }
}

// Devices and standard streams stand for no one file: a program may read
// and write them together.
TEST_F(SharedFiles, DevicesAndStandardStreamsAreNotRefused) {
  struct DeviceCase {
    const Program* program;
    std::vector<std::pair<std::string, std::string>> links;  // name, device
    std::optional<std::string> out;                          // standard output, when checked
  };
  const DeviceCase cases[] = {
      {&TOOL_RUN, {{"Input.dat", "/dev/null"}, {"Output.dat", "/dev/null"}}, ""},
      {&TOOL_RUN, {{"Input.dat", "/dev/stdin"}, {"Output.dat", "/dev/stdout"}}, ""},
      {&CALIBRATE_RUN,
       {{"valores.dat", "/dev/null"}, {"valores_malos.dat", "/dev/null"}},
       std::nullopt},
      {&MATRIX_RUN,
       {{"grid.dat", "/dev/stdout"}},
       test_support::records_of({
           "   1.50000000000000     ",
           "   2.50000000000000     ",
           "   3.50000000000000     ",
           "   4.50000000000000     ",
       })},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(std::string(c.program->command) + " with " + c.links.front().first + " -> " +
                 c.links.front().second);
    inputs();
    for (const auto& [name, device] : c.links) {
      fs::remove(path(name));
      fs::create_symlink(device, path(name));
    }
    const Outcome result = run(*c.program);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (c.out) {
      EXPECT_EQ(result.out, *c.out);
    }
    for (const auto& link : c.links) fs::remove(path(link.first));
  }
}

// ---- An output file that another run writes ----

// An exclusive advisory lock on the file, as a run writing it holds.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

std::string locked_record(int unit, const fs::path& file) {
  return failure_record(30, "open failure, the file is locked by another process", unit, file);
}

TEST_F(SharedFiles, AnOutputFileLockedByAnotherRunIsNotOpened) {
  struct LockCase {
    const Program* program;
    std::string file;
    int unit;
  };
  const LockCase cases[] = {
      {&TOOL_RUN, "Output.dat", 2},
      {&CALIBRATE_RUN, "valores_malos.dat", 2},
      {&CALIBRATE_RUN, "valores.dat", 1},
      {&MATRIX_RUN, "grid.dat", 2},
  };
  constexpr std::string_view FORMER = "an earlier run's records\r\n";
  for (const LockCase& c : cases) {
    SCOPED_TRACE(std::string(c.program->command) + ", " + c.file);
    inputs();
    write(c.file, FORMER);
    {
      const HeldFile held(path(c.file));
      ASSERT_TRUE(held.locked());
      const Outcome result = run(*c.program);
      EXPECT_EQ(result.status, 30);
      EXPECT_EQ(result.err, locked_record(c.unit, path(c.file)));
      EXPECT_EQ(file(c.file), FORMER);
    }
    // Once the other run is over, the file is free.
    const Outcome result = run(*c.program);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(file(c.file), FORMER);
  }
}

// A first run that waits on a FIFO for queries holds Output.dat: a second
// run in the folder ends with failure 30; killed, the first holds nothing.
TEST_F(SharedFiles, ASecondRunFailsWhileTheFirstWritesAndAKilledRunHoldsNothing) {
  inputs();
  ASSERT_EQ(run(TOOL_RUN).status, 0);
  const std::string clean = file("Output.dat").value_or("");
  const std::string first_answer = clean.substr(0, clean.find("\r\n") + 2);
  fs::remove(path("Output.dat"));
  fs::remove(path("Input.dat"));
  ASSERT_EQ(::mkfifo(path("Input.dat").c_str(), 0600), 0);

  Launch l = launch(TOOL_RUN);
  l.in_child = [limit = l.in_child] {
    limit();
    ::setenv("ZOLVEK_THREADS", "1", 1);
  };
  Child first(std::move(l));
  const int fifo = ::open(path("Input.dat").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the tool
  ASSERT_GE(fifo, 0);
  const std::string_view query = QUERIES.substr(0, QUERIES.find('\n') + 1);
  ASSERT_EQ(::write(fifo, query.data(), query.size()), static_cast<ssize_t>(query.size()));
  // The first run has answered and waits for more, Output.dat open.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (file("Output.dat") != first_answer && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(file("Output.dat"), first_answer);

  const Outcome second = run(TOOL_RUN);
  EXPECT_EQ(second.status, 30);
  EXPECT_EQ(second.err, locked_record(2, path("Output.dat")));
  EXPECT_EQ(file("Output.dat"), first_answer);

  ::kill(first.pid(), SIGKILL);
  first.wait();
  ::close(fifo);
  fs::remove(path("Input.dat"));
  write("Input.dat", QUERIES);
  const Outcome third = run(TOOL_RUN);
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(file("Output.dat"), clean);
}

// Standard output sent to a file is locked as a named output file is: a
// second run that writes the file meanwhile fails with 30, by either name.
// The lock is the run's own, not that of the descriptor it inherits: the
// parent, which keeps its descriptor (as a shell does after exec >s.out),
// holds no lock once the run is over.
TEST_F(SharedFiles, StandardOutputToAFileIsLockedWhileTheRunWrites) {
  inputs();
  write("other.dat", QUERIES);
  fs::remove(path("Input.dat"));
  ASSERT_EQ(::mkfifo(path("Input.dat").c_str(), 0600), 0);
  const int out = ::open(path("s.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  Launch l = launch(TOOL_RUN, {{"-t", "1", "-i", "Input.dat", "-o", "-"}});
  l.stdout_fd = out;
  Child first(std::move(l));
  const int fifo = ::open(path("Input.dat").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the tool
  ASSERT_GE(fifo, 0);
  const std::string_view query = QUERIES.substr(0, QUERIES.find('\n') + 1);
  ASSERT_EQ(::write(fifo, query.data(), query.size()), static_cast<ssize_t>(query.size()));
  const std::string first_answer = "40.50000000    -5.25000000   12.345\r\n";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (file("s.out") != first_answer && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(file("s.out"), first_answer);

  const Outcome named = run(TOOL_RUN, {{"-i", "other.dat", "-o", "s.out"}});
  EXPECT_EQ(named.status, 30);
  EXPECT_EQ(named.err, locked_record(2, path("s.out")));
  const int again = ::open(path("s.out").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  Launch second = launch(TOOL_RUN, {{"-i", "other.dat", "-o", "-"}});
  second.stdout_fd = again;
  const Outcome to_stdout = Child(std::move(second)).wait();
  ::close(again);
  EXPECT_EQ(to_stdout.status, 30);
  EXPECT_EQ(to_stdout.err, locked_record(2, "/dev/stdout"));
  EXPECT_EQ(file("s.out"), first_answer);

  ::close(fifo);
  const Outcome ended = first.wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(file("s.out"), first_answer);
  const Outcome after = run(TOOL_RUN, {{"-i", "other.dat", "-o", "s.out"}});
  EXPECT_EQ(after.status, 0) << after.err;
  ::close(out);

  // The calibration's reports likewise, when another process holds the file.
  fs::remove(path("Input.dat"));
  inputs();
  const HeldFile held(path("s.out"));
  ASSERT_TRUE(held.locked());
  const int reports = ::open(path("s.out").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(reports, 0);
  Launch calibration = launch(CALIBRATE_RUN);
  calibration.stdout_fd = reports;
  const Outcome locked = Child(std::move(calibration)).wait();
  ::close(reports);
  EXPECT_EQ(locked.status, 30);
  EXPECT_EQ(locked.err, locked_record(6, "/dev/stdout"));
}

// The calibration writes valores_malos.dat in DATA and again in ERROR2D: the
// file stays locked in between, while the orders are fitted, so that a second
// run cannot write it there and have the first read its rejections back.
TEST_F(SharedFiles, TheCalibrationHoldsItsFilesBetweenItsRoutines) {
  inputs();
  const Outcome clean = run(CALIBRATE_RUN);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const auto accepted = file("valores.dat"), rejected = file("valores_malos.dat");
  inputs();

  // Standard output a full pipe: the first run stops at its first report's
  // write, which comes after DATA has closed valores_malos.dat.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(ends[1], filler.data(), filler.size())) > 0;) filled += n;
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
  Launch l = launch(CALIBRATE_RUN);
  l.stdout_fd = ends[1];
  Child first(std::move(l));
  ::close(ends[1]);
  const fs::path wchan = "/proc/" + std::to_string(first.pid()) + "/wchan";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (read(wchan).value_or("").find("pipe_write") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(read(wchan).value_or("").find("pipe_write"), std::string::npos)
      << "the first run never waited on its standard output";

  const Outcome second = run(CALIBRATE_RUN);
  EXPECT_EQ(second.status, 30);
  EXPECT_EQ(second.err, locked_record(2, path("valores_malos.dat")));

  ASSERT_EQ(::fcntl(ends[0], F_SETFL, 0), 0);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(ends[0]);
  const Outcome ended = first.wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  ASSERT_GE(out.size(), filled);
  EXPECT_EQ(out.substr(filled), clean.out);
  EXPECT_EQ(file("valores.dat"), accepted);
  EXPECT_EQ(file("valores_malos.dat"), rejected);
}

}  // namespace
}  // namespace zolvek::faults
