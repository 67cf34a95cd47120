// The command-line conventions of the three programs, through the real
// executables: --help and --version alone, and every other argument list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/folder.h"

namespace {

namespace fs = std::filesystem;
using zolvek::test_support::Folder;
using zolvek::test_support::read_whole_file;
using zolvek::test_support::run_child;

// Each table row is run as a real child process in its own folder filled with known files, and its
// exit status, its two captured streams and the folder's content afterwards are compared with what
// the row expects. Two smaller tests check the words the help text must contain and what happens
// when standard output cannot be written.
enum class Stream { Out, Err };

struct Case {
  const char* program;
  std::vector<std::string> arguments;
  int status;
  Stream stream;     // where the text goes; the other stream stays empty
  const char* text;  // what the text begins with
};

// Rows mixing --help or --version with other arguments show that these words then count as
// ordinary arguments. The argument count is checked before the values: "--help x" gives
// zolvek-calibrate 2 of 4, while "--version x 2 3" passes the count, and the complaint is about
// TOL, "x".
const Case CASES[] = {
    {ZOLVEK_TOOL, {"--help"}, 0, Stream::Out, "Usage: zolvek\n"},
    {ZOLVEK_TOOL, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_TOOL, {"--foo"}, 2, Stream::Err, "zolvek: unexpected argument \"--foo\"; "},
    {ZOLVEK_TOOL, {"Input.dat"}, 2, Stream::Err, "zolvek: unexpected argument \"Input.dat\"; "},
    {ZOLVEK_TOOL, {""}, 2, Stream::Err, "zolvek: unexpected argument \"\"; "},
    {ZOLVEK_TOOL,
     {"--help", "--version"},
     2,
     Stream::Err,
     "zolvek: unexpected argument \"--help\"; "},
    {ZOLVEK_TOOL, {"-h"}, 2, Stream::Err, "zolvek: unexpected argument \"-h\"; "},
    {ZOLVEK_TOOL, {"--HELP"}, 2, Stream::Err, "zolvek: unexpected argument \"--HELP\"; "},
    {ZOLVEK_CALIBRATE,
     {"--help"},
     0,
     Stream::Out,
     "Usage: zolvek-calibrate OBSFILE TOL KXMAX KYMAX\n"},
    {ZOLVEK_CALIBRATE, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_CALIBRATE,
     {"--help", "x"},
     2,
     Stream::Err,
     "zolvek-calibrate: 4 arguments expected, 2 given; usage: zolvek-calibrate OBSFILE TOL KXMAX "
     "KYMAX\r\n"},
    {ZOLVEK_CALIBRATE,
     {"--version", "x", "2", "3"},
     2,
     Stream::Err,
     "zolvek-calibrate: TOL is not a single-precision number: \"x\"; usage:"},
    {ZOLVEK_MATRIX, {"--help"}, 0, Stream::Out, "Usage: zolvek-matrix NCOL NROW\n"},
    {ZOLVEK_MATRIX, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_MATRIX,
     {"--version", "--help"},
     2,
     Stream::Err,
     "zolvek-matrix: NCOL is not a whole number: \"--version\"; usage: zolvek-matrix NCOL "
     "NROW\r\n"},
    {ZOLVEK_MATRIX,
     {"--help=1"},
     2,
     Stream::Err,
     "zolvek-matrix: 2 arguments expected, 1 given; usage: zolvek-matrix NCOL NROW\r\n"},
};

// Every file that any of the programs reads or writes, with content that a
// run would change or consume.
const std::map<std::string, std::string> FILES = {
    {"ZOLVEK.dat", "1\n"},       {"Input.dat", "40.5 -5.25\n"},     {"Output.dat", "former\n"},
    {"matrix.dat", "1 2 3\n"},   {"grid.dat", "former\n"},          {"1", "2 3 4\n"},
    {"valores.dat", "former\n"}, {"valores_malos.dat", "former\n"},
};

// Keyed by file name, so the unspecified order of directory iteration cannot affect a comparison.
// An entry that cannot be read becomes "?", which matches no content in FILES.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_whole_file(entry.path()).value_or("?");
  }
  return files;
}

TEST(CommandLine, HelpVersionAndUsageErrorsTouchNoFile) {
  for (const Case& c : CASES) {
    Folder root("zolvek-command-line");
    // The programs run one level below the root, so the captures kept in the root do not show up
    // in the snapshot.
    const fs::path dir = root.path() / "run";
    fs::create_directory(dir);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the child starts.
    for (const auto& [name, text] : FILES) std::ofstream(dir / name) << text;

    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = run_child({.argv = argv, .folder = dir, .captures = root.path()});

    // front() needs at least one argument, so a row with an empty list must not be added to CASES.
    const std::string where = std::string(c.program) + " with " +
                              std::to_string(c.arguments.size()) + " arguments, the first \"" +
                              c.arguments.front() + "\"";
    EXPECT_TRUE(run.exited) << where;
    EXPECT_EQ(run.status, c.status) << where;
    const std::string& text = c.stream == Stream::Out ? run.out : run.err;
    const std::string& other = c.stream == Stream::Out ? run.err : run.out;
    // substr stops at the end of a shorter text, so output that is cut short or empty fails the
    // comparison instead of throwing.
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << where;
    EXPECT_EQ(other, "") << where;
    // Comparing whole maps catches a file that was created or removed as well as one whose content
    // changed.
    EXPECT_EQ(snapshot(dir), FILES) << where;
    if (c.status == 2) {
      // One line, ended as every report line of the programs is.
      EXPECT_EQ(text.find('\n'), text.size() - 1) << where;
      // This also rejects an empty text, for which the check above compares npos with npos and
      // passes.
      EXPECT_TRUE(text.ends_with("\r\n")) << where;
    }
    // Converting to std::string compares the characters; two const char pointers would be compared
    // by address.
    if (c.program == std::string(ZOLVEK_TOOL) && c.status == 2) {
      EXPECT_NE(text.find("--help"), std::string::npos) << where;
    }
  }
}

TEST(CommandLine, HelpNamesTheFilesAndTheManual) {
  const std::map<std::string, std::vector<std::string>> mentions = {
      {ZOLVEK_TOOL, {"ZOLVEK.dat", "Input.dat", "Output.dat", "man zolvek"}},
      {ZOLVEK_CALIBRATE,
       {"ZOLVEK.dat", "valores.dat", "valores_malos.dat", "man zolvek-calibrate"}},
      {ZOLVEK_MATRIX, {"matrix.dat", "grid.dat", "man zolvek-matrix"}},
  };
  for (const auto& [program, words] : mentions) {
    Folder root("zolvek-help");
    const auto run =
        run_child({.argv = {program, "--help"}, .folder = root.path(), .captures = root.path()});
    for (const std::string& word : words) {
      // EXPECT lets the loop go on, so one run lists every missing word.
      EXPECT_NE(run.out.find(word), std::string::npos) << program << " --help lacks " << word;
    }
  }
}

TEST(CommandLine, AFullStandardOutputIsAFailure) {
  Folder root("zolvek-full");
  for (const char* program : {ZOLVEK_TOOL, ZOLVEK_CALIBRATE, ZOLVEK_MATRIX}) {
    // Opening /dev/full succeeds and writing to it fails for lack of space, so a program has to
    // notice the failed write or flush to end with 1.
    const auto run = run_child({.argv = {program, "--version"},
                                .folder = root.path(),
                                .captures = root.path(),
                                .stdout_path = "/dev/full"});
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_NE(run.err.find("cannot write on standard output"), std::string::npos) << program;
  }
}

}  // namespace
