// Helpers of the calibration tests: a temporary working directory, a grid
// loaded with INICIO, and the shared support (whole files, standard output
// captured, ends of the run turned into exceptions, expected texts).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "records/io/failure.h"
#include "support/ending.h"
#include "support/expected.h"
#include "support/files.h"
#include "support/folder.h"
#include "support/outcome.h"
#include "support/stdout_capture.h"

namespace zolvek::calibration::testing {

using test_support::failure_line;
using test_support::failure_record;
using test_support::keep;
using test_support::Outcome;
using test_support::outcome_of;
using test_support::read_file;
using test_support::records_of;
using test_support::singles;
using test_support::StdoutCapture;
using test_support::write_file;

// A fresh folder, the working directory for the object's lifetime.
class TempDir : public test_support::WorkingFolder {
 public:
  TempDir() : WorkingFolder("zolvek-calib") {}
};

// Ends the child process of a death test, which skips every destructor: the
// child's own folder is removed, then the exit status is 0 when ok, else 1.
[[noreturn]] void end_child(const TempDir& dir, bool ok);

bool file_exists(const std::filesystem::path& name);

// Writes ZOLVEK.dat with f(lon, lat) at every node of the geometry, one
// number per record in its shortest exact form, and loads it with INICIO.
void load_grid(int NX, int NY, double LAT0, double LON0, double STEP,
               const std::function<double(double, double)>& f);

// A test whose routines may end the run: the end of the run throws, and
// every test runs in its own working directory; every unit is closed after it.
class RoutineTest : public ::testing::Test {
 protected:
  void TearDown() override;

  test_support::EndsThrow ends_throw_;
  TempDir dir_;
};

// Runs the statement, which must end the run, and returns how it ended.
template <typename F>
records::Ending run_until_end(F&& statement) {
  if (auto ending = test_support::until_end(statement)) return *ending;
  ADD_FAILURE() << "the run did not end";
  return {0, {}};
}

}  // namespace zolvek::calibration::testing
