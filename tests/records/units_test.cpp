#include "records/io/units.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "input_support.h"
#include "records/io/failure.h"
#include "records/read/reader.h"
#include "support/child.h"
#include "support/expected.h"
#include "support/stdout_capture.h"

namespace zolvek::records {
namespace {

using testing::InputTest;
using testing::read_file;
using testing::RunEnded;
using testing::TempDir;
using testing::write_file;

class Units : public InputTest {};

TEST_F(Units, OutputFileKeepsItsContentUntilTheFirstRecordCutsIt) {
  const std::string path = dir_.file("Output.dat");
  const std::string old = "an older and longer content\r\nof two records\r\n";
  write_file(path, old);
  open_output(2, path);
  close(2);
  EXPECT_EQ(read_file(path), old);

  open_output(2, path);
  output(2).write_record("new");
  close(2);
  EXPECT_EQ(read_file(path), "new\r\n");

  open_output(2, dir_.file("absent.dat"));
  close(2);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("absent.dat")));
  EXPECT_EQ(read_file(dir_.file("absent.dat")), "");
}

TEST_F(Units, RecordsReachTheFileInOrderThroughBlocks) {
  const std::string path = dir_.file("many.dat");
  open_output(2, path);
  std::string expected;
  for (int i = 0; i < 200'000; ++i) {
    const std::string body = std::to_string(i);
    output(2).write_record(body);
    expected += body + "\r\n";
  }
  // A record larger than the buffer, written through reserve and commit.
  const std::size_t large = std::size_t{5} << 20;
  char* room = output(2).reserve(large);
  std::fill(room, room + large, 'x');
  output(2).commit(large);
  output(2).end_record();
  expected += std::string(large, 'x') + "\r\n";
  close(2);
  EXPECT_TRUE(read_file(path) == expected);
}

TEST_F(Units, OpeningAConnectedUnitClosesItFirst) {
  open_output(2, dir_.file("a.dat"));
  output(2).write_record("to a");
  open_output(2, dir_.file("b.dat"));
  output(2).write_record("to b");
  write_file(dir_.file("c.dat"), "1.5\n");
  open_input(2, dir_.file("c.dat"));
  EXPECT_EQ(read_file(dir_.file("a.dat")), "to a\r\n");
  EXPECT_EQ(read_file(dir_.file("b.dat")), "to b\r\n");
  double value = 0;
  read(2, std::span(&value, 1), AtEnd::Fail);
  EXPECT_EQ(value, 1.5);
}

// Whether another open of the file could take the lock that a run writing
// it holds.
bool lockable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

// The lock is the run's: held over a close and a reopen of the unit, and
// given up when the run ends.
TEST_F(Units, AnOutputFileStaysLockedUntilTheRunEnds) {
  const std::string path = dir_.file("Output.dat");
  open_output(2, path);
  EXPECT_FALSE(lockable(path));
  close(2);
  EXPECT_FALSE(lockable(path));
  open_output(2, path);
  output(2).write_record("again");
  close(2);
  EXPECT_EQ(read_file(path), "again\r\n");
  close_all();
  EXPECT_TRUE(lockable(path));
}

TEST_F(Units, StandardOutputIsConnectedOnFirstUse) {
  test_support::StdoutCapture capture;
  output(STDOUT_UNIT).write_record(" report");
  EXPECT_EQ(capture.stop(), " report\r\n");
}

// The message numbers of the system's errors on open, read and write.
TEST_F(Units, SystemErrorsGiveTheirMessages) {
  write_file(dir_.file("plain"), "x\n");
  const std::string long_name(5000, 'n');
  enum Access { Read, Write };
  struct Case {
    Access access;
    std::string name;
    int message;
  };
  std::vector<Case> cases = {
      {Read, dir_.file("absent.dat"), 29},
      {Write, dir_.file("no-such-folder/out.dat"), 29},
      {Read, dir_.file("plain/inside.dat"), 29},
      {Read, dir_.path().string(), 9},
      {Write, dir_.path().string(), 9},
      {Read, long_name, 43},
      {Write, dir_.file(long_name), 43},
      {Read, "", 43},
      {Read, std::string("plain\0.dat", 10), 43},
      {Read, "/proc/self/mem", 39},
      {Write, "/dev/full", 38},
  };
  if (std::filesystem::exists("/sys/kernel/notes"))
    cases.push_back({Write, "/sys/kernel/notes", 9});
  // A device node whose driver does not exist (needs the right to make one).
  const std::string no_device = dir_.file("device");
  if (::mknod(no_device.c_str(), S_IFCHR | 0600, makedev(240, 77)) == 0) {
    cases.push_back({Read, no_device, 42});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 100));
    try {
      if (c.access == Read) {
        open_input(1, c.name);
        double value;
        read(1, std::span(&value, 1), AtEnd::Fail);
      } else {
        open_output(1, c.name);
        output(1).write_record("x");
        close(1);
      }
      ADD_FAILURE() << "no failure";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.message(), c.message) << ended.ending.line;
      // The report shows a NUL byte of the name escaped, as \x00.
      std::string shown = absolute_path(c.name);
      if (const auto nul = shown.find('\0'); nul != std::string::npos)
        shown.replace(nul, 1, "\\x00");
      EXPECT_TRUE(ended.ending.line.ends_with(", unit 1, file " + shown)) << ended.ending.line;
    }
  }
}

TEST_F(Units, TooManyOpenFilesIsAnOpenFailure) {
  write_file(dir_.file("in.dat"), "1\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int message = 0;
  try {
    open_input(1, dir_.file("in.dat"));
  } catch (const RunEnded& ended) {
    message = ended.message();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(message, 30);
}

TEST(FailureLine, HoldsTagNumberMessageUnitAndPath) {
  EXPECT_EQ(failure_line(29, 1, "/home/u/ZOLVEK.dat"),
            "zolvek: severe (29): file not found, unit 1, file /home/u/ZOLVEK.dat");
  EXPECT_EQ(failure_line(64, 2, "/d/x"),
            "zolvek: severe (64): input conversion error, unit 2, file /d/x");
  EXPECT_EQ(failure_status(29), static_cast<int>(0xC000001Du));
  EXPECT_EQ(absolute_path("/abs/name"), "/abs/name");
  EXPECT_EQ(absolute_path("Input.dat"), (std::filesystem::current_path() / "Input.dat").string());
}

// ---- A failure the run meets in a process of its own ----

// The memory for one value cannot be had: the address space of the probe is
// limited, which only a process of its own can show.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif

// A value is taken as it comes and never held whole: one larger than the
// memory that can be had is read to its end, and is too large for a double.
TEST(FailurePath, ValueLargerThanTheMemoryThatCanBeHadIsReadAsItComes) {
  if (UNDER_SANITIZER)
    GTEST_SKIP() << "the sanitizer's own memory needs an unlimited address space";
  const TempDir dir, capture;
  write_file(dir.file("big.dat"), std::string(std::size_t{64} << 20, '7') + "\n");
  const auto run = test_support::run_child({.argv = {FAILURE_PROBE, "huge-value"},
                                            .folder = dir.path(),
                                            .captures = capture.path(),
                                            .stdout_path = "/dev/null"});
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err,
            test_support::failure_record(64, "input conversion error", 1,
                                         std::filesystem::canonical(dir.path()) / "big.dat"));
}

}  // namespace
}  // namespace zolvek::records
