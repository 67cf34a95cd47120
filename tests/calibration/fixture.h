// Helpers of the calibration tests: a temporary working directory, whole
// files, standard output captured, and ends of the run turned into exceptions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "records/failure.h"
#include "support/folder.h"

namespace zolvek::calibration::testing {

// Thrown by the end handler: how the run would have ended.
struct RunEnded {
  int status;
  std::string line;
};

// Creates a fresh directory and makes it the working directory for the
// object's lifetime.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  std::filesystem::path previous_;
  test_support::Folder folder_;
};

// Ends the child process of a death test, which skips every destructor: the
// child's own folder is removed, then the exit status is 0 when ok, else 1.
[[noreturn]] void end_child(const TempDir& dir, bool ok);

void write_file(const std::filesystem::path& name, std::string_view content);
std::string read_file(const std::filesystem::path& name);
bool file_exists(const std::filesystem::path& name);

// Redirects the process's standard output into a file until stop().
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Closes unit 6 (so that its records are written), restores standard output
  // and returns what was written.
  std::string stop();

 private:
  int saved_ = -1;
  std::filesystem::path file_;
};

// Writes ZOLVEK.dat with f(lon, lat) at every node of the geometry, one
// number per record in its shortest exact form, and loads it with INICIO.
void load_grid(int NX, int NY, double LAT0, double LON0, double STEP,
               const std::function<double(double, double)>& f);

// Joins records, each followed by CR LF.
std::string records_of(std::initializer_list<std::string_view> records);

// A test whose routines may end the run: the end of the run throws RunEnded,
// and every test runs in its own working directory.
class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir_;
};

// Runs the statement, which must end the run, and returns how it ended.
template <typename F>
RunEnded run_until_end(F&& statement) {
  try {
    statement();
  } catch (const RunEnded& ending) {
    return ending;
  }
  ADD_FAILURE() << "the run did not end";
  return {0, {}};
}

}  // namespace zolvek::calibration::testing
