// Helpers of the input-side tests: a temporary folder, whole-file access, and
// an end handler that turns the end of the run into an exception.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "records/failure.h"
#include "records/units.h"
#include "support/folder.h"

namespace zolvek::records::testing {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir : public test_support::Folder {
 public:
  TempDir() : Folder("zolvek") {}
  std::string file(std::string_view name) const { return (path() / name).string(); }
};

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the end of the run would have been.
struct RunEnded {
  Ending ending;
  int message() const { return ending.status - failure_status(0); }
};

[[noreturn]] inline void throw_run_ended(const Ending& ending) {
  throw RunEnded{ending};
}

// Installs the throwing end handler for a test; every unit is closed after it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { set_end_handler(throw_run_ended); }
  void TearDown() override {
    close_all_after_failure();
    set_end_handler(nullptr);
  }
  TempDir dir_;
};

}  // namespace zolvek::records::testing
