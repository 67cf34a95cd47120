// zolvek::Surface::load on grid files that cannot be read: a GridError with
// the failure's number, its message and the file, and nothing else changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "records/io/failure.h"
#include "support/folder.h"
#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
namespace message = records::message;

// Feeds Surface::load files it must refuse and checks the GridError that comes out: its number,
// message, file and what() text. Malformed contents come from a table and are written one after
// another to the same path, while paths that cannot be opened have tests of their own. Loads go
// through error_of, which turns the outcome into a value, with number 0 standing for success. The
// last test checks that a failing load leaves the caller's end handler installed.
constexpr int NODES = 560 * 160;

// The grid file with `value` as its number `at` (counted from 0) and
// `count` numbers in all, `per_record` to a record.
std::string grid_text(int count, int at = -1, const std::string& value = {}, int per_record = 1) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    // The default `at` of -1 matches no k, so no number is replaced.
    text += k == at ? value : std::to_string(k % 97);
    text += (k + 1) % per_record == 0 ? '\n' : ' ';
  }
  return text;
}

struct Case {
  const char* what;
  std::string content;  // the file's text
  int number;
  const char* message;
};

// A load takes one value from each record, so 560 numbers to a record make only 160 records and
// the file ends early, though it holds all 89600 numbers. Malformed digits are a syntax error;
// 1e999 is well formed but out of range, hence a conversion error. The bad values sit at the
// start, inside and at the very end of the grid.
const Case CASES[] = {
    {"empty", "", message::END_OF_FILE, "end-of-file during read"},
    {"one number short", grid_text(NODES - 1), message::END_OF_FILE, "end-of-file during read"},
    {"560 numbers to a record", grid_text(NODES, -1, {}, 560), message::END_OF_FILE,
     "end-of-file during read"},
    {"not a number", grid_text(NODES, 12345, "12.3.4"), message::SYNTAX_ERROR,
     "syntax error, a free-form record holds a value that is not a valid number"},
    {"a word", grid_text(NODES, 0, "abc"), message::SYNTAX_ERROR,
     "syntax error, a free-form record holds a value that is not a valid number"},
    {"quoted text", grid_text(NODES, NODES - 1, "'7'"), message::CONVERSION_ERROR,
     "input conversion error"},
    {"too large for a double", grid_text(NODES, 7, "1e999"), message::CONVERSION_ERROR,
     "input conversion error"},
};

class GridErrors : public ::testing::Test {
 protected:
  fs::path write(const std::string& text) {
    const fs::path file = folder_.path() / "grid.dat";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load opens the file.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  test_support::Folder folder_{"zolvek-grid-error"};
};

// The GridError of a load, or number 0 when the load succeeds.
GridError error_of(const fs::path& file) {
  // Only GridError is caught: anything else a load throws escapes and fails the test.
  try {
    Surface::load(file);
  } catch (const GridError& error) {
    return error;
  }
  return {0, "loaded", ""};
}

TEST_F(GridErrors, EachUnreadableFileHasItsNumberMessageAndPath) {
  for (const Case& c : CASES) {
    const fs::path file = write(c.content);
    const GridError error = error_of(file);
    EXPECT_EQ(error.number(), c.number) << c.what;
    EXPECT_EQ(error.message(), c.message) << c.what;
    EXPECT_EQ(error.file(), file.string()) << c.what;
    EXPECT_EQ(std::string(error.what()),
              "severe (" + std::to_string(c.number) + "): " + c.message + ", file " + file.string())
        << c.what;
  }
  // The failures left no unit behind: the same path loads once it is right.
  const fs::path file = write(grid_text(NODES));
  EXPECT_EQ(error_of(file).number(), 0);
  EXPECT_TRUE(Surface::load(file).value(41.0, 0.0).has_value());
}

TEST_F(GridErrors, FilesThatCannotBeOpened) {
  const fs::path missing = folder_.path() / "no" / "ZOLVEK.dat";
  const GridError not_found = error_of(missing);
  EXPECT_EQ(not_found.number(), message::FILE_NOT_FOUND);
  EXPECT_EQ(not_found.message(), "file not found");
  EXPECT_EQ(not_found.file(), missing.string());

  // The path exists but is a folder, which gives a different number from a missing file.
  const GridError folder = error_of(folder_.path());
  EXPECT_EQ(folder.number(), message::PERMISSION_DENIED);
  EXPECT_EQ(folder.file(), folder_.path().string());

  EXPECT_EQ(error_of("").number(), message::NAME_ERROR);
}

TEST_F(GridErrors, WhatShowsTheWholePathWithItsControlCharactersEscaped) {
  struct Named {
    std::string name;  // under the test's folder
    int number;
    std::string shown;
  };
  // The explicit length 7 keeps the NUL inside the name; built from the literal alone, the string
  // would stop at "a". In what(), control characters are escaped but the byte FF passes unchanged.
  for (const Named& n :
       {Named{std::string("a\0b.dat", 7), message::NAME_ERROR, "a\\x00b.dat"},
        Named{"line\nfeed\x7F\xFF.dat", message::FILE_NOT_FOUND, "line\\nfeed\\x7F\xFF.dat"}}) {
    const std::string path = (folder_.path() / "").string() + n.name;
    const GridError error = error_of(path);
    EXPECT_EQ(error.number(), n.number) << n.shown;
    EXPECT_EQ(error.file(), path) << n.shown;  // the bytes as given
    EXPECT_EQ(std::string(error.what()), "severe (" + std::to_string(n.number) +
                                             "): " + error.message() + ", file " +
                                             (folder_.path() / "").string() + n.shown);
  }
}

TEST_F(GridErrors, ARelativePathIsReportedAbsolute) {
  const fs::path former = fs::current_path();
  fs::current_path(folder_.path());
  const GridError error = error_of("absent.dat");
  // The current folder belongs to the whole process, so it is put back before any check.
  fs::current_path(former);
  EXPECT_EQ(error.number(), message::FILE_NOT_FOUND);
  EXPECT_EQ(error.file(), (folder_.path() / "absent.dat").string());
}

// Throws an int, which error_of does not catch, so a load that called this handler would fail the
// test.
[[noreturn]] void caller_handler(const records::Ending&) {
  throw 0;
}

TEST_F(GridErrors, TheCallersEndHandlerStays) {
  records::set_end_handler(caller_handler);
  EXPECT_EQ(error_of(folder_.path() / "absent.dat").number(), message::FILE_NOT_FOUND);
  // set_end_handler returns the handler it replaces, so this call both checks that the caller's
  // was still there and removes it.
  EXPECT_EQ(records::set_end_handler(nullptr), &caller_handler);
}

}  // namespace
