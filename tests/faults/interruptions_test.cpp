// Runs that the world interrupts: a full file system, the file-size limit,
// closed pipes, queries that come slowly, records without end and a kill at
// any moment. Each ends with its status and report, or leaves its answer file
// holding whole answers, a prefix of a clean run's.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <thread>

#include "long_number.h"
#include "programs.h"

namespace zolvek::faults {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif

constexpr std::size_t ANSWER = 37;             // bytes of one answer record, CR LF included
constexpr std::size_t QUERY_LINE = 12;         // bytes of one query line of queries()
constexpr std::size_t INPUT_BLOCK = 65536;     // bytes the tool asks for per read
constexpr std::size_t OUTPUT_BLOCK = 1 << 20;  // answer bytes the parallel way may hold

// Queries inside the window, each line QUERY_LINE bytes.
std::string queries(std::size_t count) {
  std::string text;
  text.reserve(count * QUERY_LINE);
  for (std::size_t i = 0; i < count; ++i) text += "41." + std::to_string(100 + i % 800) + " -2.5\n";
  return text;
}

class Interruptions : public RunFolder {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    RunFolder::TearDown();
  }

  // The grid and `count` queries; returns the answers of a clean run.
  std::string clean_answers(std::size_t count) {
    write("ZOLVEK.dat", constant_grid());
    write("Input.dat", queries(count));
    const Outcome clean = run(TOOL);
    EXPECT_EQ(clean.status, 0) << clean.err;
    std::string answers = file("Output.dat").value_or("");
    EXPECT_EQ(answers.size(), count * ANSWER);
    fs::remove(path("Output.dat"));
    return answers;
  }

  // A tmpfs of `bytes` at root_/small, when this process may mount one.
  std::optional<fs::path> small_file_system(std::size_t bytes) {
    const fs::path mount = root_ / "small";
    fs::create_directory(mount);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::nullopt;
    mounted_ = mount;
    return mount;
  }

  // The answers of a run cut short: a prefix of the clean run's answers.
  void expect_prefix(const std::string& got, const std::string& clean) {
    ASSERT_LE(got.size(), clean.size());
    EXPECT_TRUE(std::string_view(clean).starts_with(got))
        << "the answers differ from the clean run's within their first " << got.size() << " bytes";
  }

  fs::path mounted_;
};

// ---- Failed writes end with 38 and whole answers ----

TEST_F(Interruptions, FullFileSystemLeavesWholeAnswers) {
  const std::string clean = clean_answers(100'000);
  const auto small = small_file_system(64 * 1024);
  if (!small) {
    // Without a file system to fill, the answers go to a full device.
    fs::create_symlink("/dev/full", path("Output.dat"));
    const Outcome result = run(TOOL);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(result.err, failure_record(38, "error during write", 2, path("Output.dat")));
    return;
  }
  fs::create_symlink(*small / "Output.dat", path("Output.dat"));
  const Outcome result = run(TOOL);
  EXPECT_EQ(result.status, 38);
  EXPECT_EQ(result.err, failure_record(38, "error during write", 2, path("Output.dat")));
  const std::string got = file("Output.dat").value_or("");
  EXPECT_GT(got.size(), 0u);
  EXPECT_EQ(got.size() % ANSWER, 0u) << "a torn answer after " << got.size() / ANSWER;
  expect_prefix(got, clean);
}

TEST_F(Interruptions, FileSizeLimitEndsWith38AndWholeAnswers) {
  const std::string clean = clean_answers(10'000);
  constexpr rlim_t LIMIT = 100 * 1024;  // ulimit -f 100
  Launch l = launch(TOOL);
  l.in_child = [] {
    const rlimit limit{LIMIT, LIMIT};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const Outcome ended = Child(l).wait();
  ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.status, 38);
  EXPECT_EQ(ended.err, failure_record(38, "error during write", 2, path("Output.dat")));
  const std::string got = file("Output.dat").value_or("");
  EXPECT_EQ(got.size(), LIMIT / ANSWER * ANSWER);
  expect_prefix(got, clean);
}

// ---- Closed pipes end with the status, not by a signal ----

// A pipe whose reader is gone: its writing end.
int widowed_pipe() {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[0]);
  return ends[1];
}

TEST_F(Interruptions, ReportOnAClosedPipeKeepsItsStatus) {
  write("ZOLVEK.dat", constant_grid());
  write("Input.dat", "40.5 abc\n");
  Launch l = launch(TOOL);
  l.stderr_fd = widowed_pipe();
  ASSERT_GE(l.stderr_fd, 0);
  const Outcome ended = Child(l).wait();
  ::close(l.stderr_fd);
  ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.status, 59);
}

TEST_F(Interruptions, StandardOutputOnAClosedPipeFailsWith38) {
  write("ZOLVEK.dat", constant_grid());
  write("obs.dat", "-5.0 41.0 12.3\n-11.0 41.0 9.9\n");
  Launch l = launch(CALIBRATE, {"obs.dat", "0.1", "2", "2"});
  l.stdout_fd = widowed_pipe();
  ASSERT_GE(l.stdout_fd, 0);
  const Outcome ended = Child(l).wait();
  ::close(l.stdout_fd);
  ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.status, 38);
  EXPECT_EQ(ended.err, failure_record(38, "error during write", 6, "/dev/stdout"));
}

// A filter ends quietly by SIGPIPE when its reader goes away, unless it was
// started with the signal ignored (trap '' PIPE): then the write fails and
// the run ends as any failed write does.
TEST_F(Interruptions, ABrokenPipeWithSigpipeIgnoredByTheParentFailsWith38) {
  write("ZOLVEK.dat", constant_grid());
  write("Input.dat", queries(1000));
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    Launch l = launch(TOOL, {"-t", threads, "-o", "-"});
    l.stdout_fd = widowed_pipe();
    ASSERT_GE(l.stdout_fd, 0);
    l.in_child = [] { ::signal(SIGPIPE, SIG_IGN); };
    const Outcome ended = Child(l).wait();
    ::close(l.stdout_fd);
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.status, 38);
    EXPECT_EQ(ended.err, failure_record(38, "error during write", 2, "/dev/stdout"));
  }
}

// ---- Answers are in the file whenever the tool waits ----

TEST_F(Interruptions, SlowlyFedQueriesAreAnsweredBeforeMoreCome) {
  constexpr std::size_t BATCH = 500, BATCHES = 5;
  const std::string batch_answers = clean_answers(BATCH);
  fs::remove(path("Input.dat"));
  ASSERT_EQ(::mkfifo(path("Input.dat").c_str(), 0600), 0);
  Child child(launch(TOOL));
  const int fifo = ::open(path("Input.dat").c_str(), O_WRONLY);  // waits for the tool
  ASSERT_GE(fifo, 0);
  const std::string batch = queries(BATCH);
  for (std::size_t b = 1; b <= BATCHES; ++b) {
    ASSERT_EQ(::write(fifo, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
    // The tool answers and waits for more; the answers must be in the file by then.
    const std::uintmax_t want = b * BATCH * ANSWER;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::error_code error;
    while (fs::file_size(path("Output.dat"), error) != want &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(fs::file_size(path("Output.dat"), error), want) << "batch " << b;
  }
  ::close(fifo);
  const Outcome ended = child.wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  std::string clean;
  for (std::size_t b = 0; b < BATCHES; ++b) clean += batch_answers;
  EXPECT_EQ(file("Output.dat"), clean);
}

// Pauses of the writer at a record's end and inside records, on one thread
// and on several: at each pause every answer to the queries completed
// before it must be in the file, whatever is pending behind them.
TEST_F(Interruptions, AnswersAreInTheFileAtEveryPauseOnAnyThreadCount) {
  constexpr std::size_t COUNT = 30'000;
  const std::string clean = clean_answers(COUNT);
  const std::string text = queries(COUNT);
  fs::remove(path("Input.dat"));
  ASSERT_EQ(::mkfifo(path("Input.dat").c_str(), 0600), 0);
  const std::size_t pauses[] = {
      QUERY_LINE + 5,               // inside the first value, one query answered
      2 * QUERY_LINE + 7,           // between the two values
      2000 * QUERY_LINE,            // at a record's end
      20000 * QUERY_LINE + 11,      // before the LF of a record
      20000 * QUERY_LINE + 12 + 1,  // one byte into the next record
  };
  for (const int threads : {1, 2, 4, 15}) {
    SCOPED_TRACE(threads);
    fs::remove(path("Output.dat"));
    Launch l = launch(TOOL);
    l.in_child = [threads] { ::setenv("ZOLVEK_THREADS", std::to_string(threads).c_str(), 1); };
    Child child(std::move(l));
    const int fifo = ::open(path("Input.dat").c_str(), O_WRONLY);  // waits for the tool
    ASSERT_GE(fifo, 0);
    std::size_t sent = 0;
    for (const std::size_t pause : pauses) {
      // The whole records first; the piece of a record a moment later, when
      // the tool has read them and may be answering them.
      for (const std::size_t to : {pause / QUERY_LINE * QUERY_LINE, pause}) {
        ASSERT_EQ(::write(fifo, text.data() + sent, to - sent), static_cast<ssize_t>(to - sent));
        sent = to;
        std::this_thread::sleep_for(200us);
      }
      const std::uintmax_t want = (sent / QUERY_LINE) * ANSWER;
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      std::error_code error;
      while (fs::file_size(path("Output.dat"), error) != want &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
      ASSERT_EQ(fs::file_size(path("Output.dat"), error), want) << "paused at byte " << pause;
    }
    ASSERT_EQ(::write(fifo, text.data() + sent, text.size() - sent),
              static_cast<ssize_t>(text.size() - sent));
    ::close(fifo);
    const Outcome ended = child.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(file("Output.dat"), clean);
  }
}

// Threads that cannot be started (a process limit of an unprivileged user):
// the run goes on with those that did, down to none, with the same bytes.
TEST_F(Interruptions, ThreadsThatCannotStartLeaveTheAnswersAsTheyAre) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "the leak checker needs a thread of its own at exit";
  if (auto why = test_support::cannot_run_as_nobody(TOOL)) GTEST_SKIP() << *why;
  const std::string clean = clean_answers(200'000);  // many blocks
  open_to_everyone();
  // Processes that nobody may have: none beside this one, then a few.
  for (const rlim_t limit : {1, 2, 3, 6}) {
    SCOPED_TRACE(limit);
    fs::remove(path("Output.dat"));
    Launch l = launch(TOOL, {}, as_nobody());
    l.in_child = [limit] {
      ::setenv("ZOLVEK_THREADS", "8", 1);
      ::setenv("ZOLVEK_BLOCK_BYTES", "20000", 1);
      const rlimit processes{limit, limit};
      if (::setrlimit(RLIMIT_NPROC, &processes) != 0) ::_exit(test_support::SETUP_FAILED);
    };
    const Outcome ended = Child(std::move(l)).wait();
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal << "\n" << ended.err;
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(file("Output.dat"), clean);
  }
}

// ---- A record without end takes bounded memory ----

TEST_F(Interruptions, EndlessRecordFailsAtOnceInBoundedMemory) {
  fs::create_symlink("/dev/zero", path("ZOLVEK.dat"));
  const Outcome ended = Child(launch(TOOL)).wait();
  EXPECT_EQ(ended.status, 59) << ended.err;
  EXPECT_TRUE(ended.err.ends_with(", unit 1, file " + path("ZOLVEK.dat").string() + "\r\n"))
      << ended.err;
  EXPECT_LT(ended.peak_kb, MEMORY_BOUND_KB);
}

TEST_F(Interruptions, LongNumberFromAPipeIsReadInBoundedMemory) {
  const std::uint64_t zeros = UNDER_SANITIZER ? 64'000'000 : 256'000'000;
  expect_long_number_in_bounded_memory(path("ZOLVEK.dat"), zeros, launch(TOOL));
}

// ---- A kill at any moment ----

// The read position of the tool's Input.dat, or nothing when it has none open.
std::optional<std::uint64_t> input_position(pid_t pid, const fs::path& input) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(entry.path(), error) != input) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    std::uint64_t position = 0;
    while (info >> key) {
      if (key == "pos:" && info >> position) return position;
    }
  }
  return std::nullopt;
}

// Killed at a random moment, the tool leaves a prefix of the clean answers
// of whole records, at most one torn record when the kill cut a write.
// Stopped at a random moment, it has answered every query before the input
// it holds: on one thread the last block it read; on several the blocks it
// reads ahead for its workers (two per thread) and up to an output block of
// answers, which it hands over before it would wait for input.
TEST_F(Interruptions, KilledRunsLeaveAPrefixOfWholeAnswers) {
  const std::size_t count = UNDER_SANITIZER ? 200'000 : 2'000'000;
  constexpr int TRIALS = 16;
  const std::string clean = clean_answers(count);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(TOOL).status, 0);
  const auto duration = std::chrono::steady_clock::now() - start;

  std::mt19937_64 random(20261222);
  int torn = 0, checked = 0;
  for (int trial = 0; trial < TRIALS; ++trial) {
    SCOPED_TRACE(trial);
    fs::remove(path("Output.dat"));
    // Trials by turns on one thread and on four, with blocks of INPUT_BLOCK.
    const int threads = trial % 4 < 2 ? 1 : 4;
    Launch l = launch(TOOL);
    l.in_child = [threads] {
      ::setenv("ZOLVEK_THREADS", std::to_string(threads).c_str(), 1);
      ::setenv("ZOLVEK_BLOCK_BYTES", std::to_string(INPUT_BLOCK).c_str(), 1);
    };
    // On one thread the block last read; on several the blocks read ahead
    // and the answers that wait until they fill an output block.
    const std::uint64_t held =
        threads == 1 ? INPUT_BLOCK
                     : (2 * threads + 1) * INPUT_BLOCK + (OUTPUT_BLOCK / ANSWER + 1) * QUERY_LINE;
    Child child(std::move(l));
    std::this_thread::sleep_for(std::uniform_real_distribution<double>(0.0, 1.1)(random) *
                                duration);
    // Every other run is stopped first, and its answers checked against what
    // it has read; a stopped run is never killed inside a write.
    const bool stop_first = trial % 2 == 0;
    if (stop_first) {
      ::kill(child.pid(), SIGSTOP);
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WSTOPPED | WEXITED | WNOWAIT);
    }
    if (const auto position =
            stop_first ? input_position(child.pid(), path("Input.dat")) : std::nullopt) {
      std::error_code error;
      const std::uintmax_t answers = fs::file_size(path("Output.dat"), error) / ANSWER;
      const std::uint64_t read_before = *position > held ? *position - held : 0;
      EXPECT_GE(answers, read_before / QUERY_LINE)
          << "read up to byte " << *position << " on " << threads << " threads";
      ++checked;
    }
    ::kill(child.pid(), SIGKILL);
    child.wait();
    const std::string got = file("Output.dat").value_or("");
    expect_prefix(got, clean);
    if (got.size() % ANSWER != 0) ++torn;
  }
  RecordProperty("torn", torn);
  RecordProperty("stopped_while_reading", checked);
  std::printf("%d of %d kills left a torn answer; %d stops checked the answers read\n", torn,
              TRIALS, checked);
}

}  // namespace
}  // namespace zolvek::faults
