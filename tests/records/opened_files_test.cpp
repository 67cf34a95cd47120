#include "records/io/opened_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input_support.h"
#include "records/io/failure.h"
#include "records/io/units.h"

namespace zolvek::records {
namespace {

using testing::InputTest;
using testing::read_file;
using testing::write_file;

// One open of a unit: reading, or writing with the filter's opening, which
// empties the file.
struct Open {
  int unit;
  bool write;
  const char* name;
};

struct Case {
  const char* what;
  std::vector<Open> opens;             // b.dat, c.dat link to a.dat; n.dat to /dev/null
  std::optional<std::string> refused;  // the line of the last open, when refused
};

const Case CASES[] = {
    {"an output that is the input",
     {{1, false, "a.dat"}, {2, true, "b.dat"}},
     "the output file {b.dat} is the same file as the input file {a.dat}"},
    {"an output that is a file read and closed before",
     {{1, false, "a.dat"}, {1, false, "d.dat"}, {2, true, "b.dat"}},
     "the output file {b.dat} is the same file as the input file {a.dat}"},
    {"two outputs",
     {{1, true, "a.dat"}, {2, true, "b.dat"}},
     "the output file {b.dat} is the same file as the output file {a.dat}"},
    {"an input that is an output",
     {{2, true, "a.dat"}, {1, false, "b.dat"}},
     "the output file {a.dat} is the same file as the input file {b.dat}"},
    {"one name read, written and read again",
     {{1, false, "a.dat"}, {2, true, "a.dat"}, {1, false, "a.dat"}, {2, true, "a.dat"}},
     std::nullopt},
    {"two inputs", {{1, false, "b.dat"}, {2, false, "c.dat"}}, std::nullopt},
    {"a device under two names", {{1, false, "/dev/null"}, {2, true, "n.dat"}}, std::nullopt},
};

class OpenedFiles : public InputTest {
 protected:
  void SetUp() override {
    write_file(dir_.file("a.dat"), "the content\r\n");
    write_file(dir_.file("d.dat"), "another\r\n");
    for (const char* link : {"b.dat", "c.dat"})
      std::filesystem::create_symlink("a.dat", dir_.file(link));
    std::filesystem::create_symlink("/dev/null", dir_.file("n.dat"));
  }

  void open(const Open& o) const {
    const std::string name = o.name[0] == '/' ? o.name : dir_.file(o.name);
    if (o.write) {
      open_output(o.unit, name, Opening::Replace);
    } else {
      open_input(o.unit, name);
    }
  }

  // The line with each {name} replaced by the file's path in the folder.
  std::string line_of(std::string text) const {
    for (std::size_t at; (at = text.find('{')) != std::string::npos;) {
      const std::size_t end = text.find('}', at);
      text.replace(at, end - at + 1, dir_.file(text.substr(at + 1, end - at - 1)));
    }
    return "zolvek: " + text + "; nothing was written";
  }
};

TEST_F(OpenedFiles, TwoNamesOfOneFileOneWrittenAreRefusedAsTheyOpen) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    write_file(dir_.file("a.dat"), "the content\r\n");
    compare_opened_files("zolvek");
    std::string before;  // a.dat before the last open
    const auto ended = test_support::until_end([&] {
      for (std::size_t k = 0; k + 1 < c.opens.size(); ++k) open(c.opens[k]);
      before = read_file(dir_.file("a.dat"));
      open(c.opens.back());
    });
    if (c.refused) {
      ASSERT_TRUE(ended.has_value());
      EXPECT_EQ(ended->status, USAGE_STATUS);
      EXPECT_EQ(ended->line, line_of(*c.refused));
      EXPECT_EQ(read_file(dir_.file("a.dat")), before) << "emptied by the refused open";
    } else {
      EXPECT_FALSE(ended.has_value()) << ended->line;
    }
    close_all();
  }
}

// The comparison is a program's, for its run: routines that a test or the
// library calls, and a run that is over, compare nothing.
TEST_F(OpenedFiles, OnlyARunThatAsksComparesItsFiles) {
  for (const bool asked_before : {false, true}) {
    SCOPED_TRACE(asked_before);
    if (asked_before) {
      compare_opened_files("zolvek");
      close_all();
    }
    const auto ended = test_support::until_end([&] {
      open({1, false, "a.dat"});
      open({2, true, "b.dat"});
    });
    EXPECT_FALSE(ended.has_value()) << ended->line;
    close_all();
  }
}

}  // namespace
}  // namespace zolvek::records
