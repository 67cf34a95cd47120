// Helpers of the input-side tests: a temporary folder, whole-file access, and
// the end of the run turned into an exception.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/io/units.h"
#include "support/ending.h"
#include "support/files.h"
#include "support/folder.h"

namespace zolvek::records::testing {

using test_support::read_file;
using test_support::RunEnded;
using test_support::write_file;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir : public test_support::Folder {
 public:
  TempDir() : Folder("zolvek") {}
  std::string file(std::string_view name) const { return (path() / name).string(); }
};

// Ends of the run throw RunEnded during the test; every unit is closed after it.
class InputTest : public ::testing::Test {
 protected:
  void TearDown() override { close_all_after_failure(); }
  test_support::EndsThrow ends_throw_;
  TempDir dir_;
};

}  // namespace zolvek::records::testing
