// The command-line conventions of the four programs, through the real
// executables: --help, -h and --version, and argument lists that a program
// cannot take (one line, exit status 2, no file touched).
#include <gtest/gtest.h>

#include <algorithm>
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

// Names the stream that must carry a run's text. The test demands that the opposite stream stays
// empty, so a message printed on the wrong one fails twice.
enum class Stream { Out, Err };

// One run of a program and what it must give. Rows are filled by position, so the order of the
// fields matters to the whole table below.
struct Case {
  const char* program;
  std::vector<std::string> arguments;
  // In the table 0 goes with Stream::Out and 2 with Stream::Err. A 2 also switches on the checks
  // of the shape of the error line in the test.
  int status;
  Stream stream;     // where the text goes; the other stream stays empty
  // Only this many leading bytes are compared, so a row may stop before wording it does not want
  // to pin. The newline in "Usage: zolvek\n" matters: without it the usage line of
  // zolvek-calibrate would match as well.
  const char* text;  // what the text begins with
};

// The programs follow two conventions. zolvek and zolvek-example-data look for options among the
// other arguments: "-t 3 --version" still prints the version, and "-wx" is read as -w followed by
// an unknown -x. zolvek-calibrate and zolvek-matrix take --help or --version only as the sole
// argument; otherwise it counts as an operand. So "--help x" is two arguments where four are
// expected, and "--version x 2 3" has the right count and fails at TOL, the second one.
const Case CASES[] = {
    {ZOLVEK_TOOL, {"--help"}, 0, Stream::Out, "Usage: zolvek\n"},
    {ZOLVEK_TOOL, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_TOOL, {"-h"}, 0, Stream::Out, "Usage: zolvek\n"},
    {ZOLVEK_TOOL, {"--help", "--version"}, 0, Stream::Out, "Usage: zolvek\n"},
    {ZOLVEK_TOOL, {"-t", "3", "--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_TOOL,
     {"--foo"},
     2,
     Stream::Err,
     "zolvek: unknown option \"--foo\"; see zolvek --help\r\n"},
    {ZOLVEK_TOOL, {"--HELP"}, 2, Stream::Err, "zolvek: unknown option \"--HELP\"; "},
    {ZOLVEK_TOOL, {"-wx"}, 2, Stream::Err, "zolvek: unknown option \"-x\"; "},
    {ZOLVEK_TOOL, {"--grd", "a"}, 2, Stream::Err, "zolvek: unknown option \"--grd\"; "},
    // A long name shortened to a start that no other name shares; a whole
    // name that starts another (--lf, --lon-first) stands for itself.
    {ZOLVEK_TOOL, {"--thr", "3", "--vers"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_TOOL, {"--hel"}, 0, Stream::Out, "Usage: zolvek\n"},
    {ZOLVEK_TOOL, {"--thread=0"}, 2, Stream::Err, "zolvek: --threads must be a whole number "},
    {ZOLVEK_TOOL, {"--gr="}, 2, Stream::Err, "zolvek: option --grid needs a file name, not \"\"; "},
    {ZOLVEK_TOOL, {"--out"}, 2, Stream::Err, "zolvek: option --output needs an operand FILE; "},
    {ZOLVEK_TOOL, {"--lf", "--lo", "--keep", "--v"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_TOOL,
     {"--l"},
     2,
     Stream::Err,
     "zolvek: ambiguous option \"--l\": --lon-first or --lf; see zolvek --help\r\n"},
    {ZOLVEK_TOOL, {"--=x"}, 2, Stream::Err, "zolvek: unknown option \"--\"; "},
    {ZOLVEK_TOOL, {"--gridx"}, 2, Stream::Err, "zolvek: unknown option \"--gridx\"; "},
    // Control characters of an argument are shown escaped: C0, DEL and C1,
    // raw or in UTF-8; printable UTF-8 as it is.
    {ZOLVEK_TOOL,
     {"--g\x9b"
      "31m\x1b[2J\x7f"},
     2,
     Stream::Err,
     "zolvek: unknown option \"--g\\x9B31m\\x1B[2J\\x7F\"; "},
    {ZOLVEK_TOOL,
     {"--\xc2\x9b"
      "31m\xc2\x85\xc2\xa0\xc3\xa9\xe2\x80\x9b"},
     2,
     Stream::Err,
     "zolvek: unknown option \"--\\xC2\\x9B31m\\xC2\\x85\xc2\xa0\xc3\xa9\xe2\x80\x9b\"; "},
    {ZOLVEK_TOOL, {"Input.dat"}, 2, Stream::Err, "zolvek: unexpected argument \"Input.dat\"; "},
    {ZOLVEK_TOOL, {""}, 2, Stream::Err, "zolvek: unexpected argument \"\"; "},
    {ZOLVEK_TOOL, {"-k", "--", "-w"}, 2, Stream::Err, "zolvek: unexpected argument \"-w\"; "},
    {ZOLVEK_TOOL, {"-i"}, 2, Stream::Err, "zolvek: option -i needs an operand FILE; "},
    {ZOLVEK_TOOL, {"-k", "--output"}, 2, Stream::Err, "zolvek: option --output needs an operand "},
    {ZOLVEK_TOOL,
     {"--grid="},
     2,
     Stream::Err,
     "zolvek: option --grid needs a file name, not \"\"; "},
    {ZOLVEK_TOOL, {"--lf=yes"}, 2, Stream::Err, "zolvek: option --lf takes no operand; "},
    {ZOLVEK_TOOL,
     {"-t", "0"},
     2,
     Stream::Err,
     "zolvek: -t must be a whole number from 1 to 1024; "},
    {ZOLVEK_TOOL, {"--threads=1025"}, 2, Stream::Err, "zolvek: --threads must be a whole number "},
    {ZOLVEK_TOOL, {"-t+2"}, 2, Stream::Err, "zolvek: -t must be a whole number from 1 to 1024; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"--help"},
     0,
     Stream::Out,
     "Usage: zolvek-example-data [OPTION]... DIR\n"},
    {ZOLVEK_EXAMPLE_DATA, {"-h", "d"}, 0, Stream::Out, "Usage: zolvek-example-data"},
    {ZOLVEK_EXAMPLE_DATA, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_EXAMPLE_DATA,
     {},
     2,
     Stream::Err,
     "zolvek-example-data: the folder DIR is missing; see zolvek-example-data --help\r\n"},
    {ZOLVEK_EXAMPLE_DATA,
     {"d", "e"},
     2,
     Stream::Err,
     "zolvek-example-data: unexpected argument \"e\"; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"d", "--queries"},
     2,
     Stream::Err,
     "zolvek-example-data: option --queries needs an operand N; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"d", "-q", "1e3"},
     2,
     Stream::Err,
     "zolvek-example-data: option -q must be a whole number, not \"1e3\"; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"-q", "3", "--seed=-1", "d"},
     2,
     Stream::Err,
     "zolvek-example-data: option --seed must be a whole number, not \"-1\"; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"--seed", "3", "d"},
     2,
     Stream::Err,
     "zolvek-example-data: option --seed goes with --queries: the sample queries are always the "
     "same; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"--q", "3", "--s", "3", "--"},
     2,
     Stream::Err,
     "zolvek-example-data: the folder DIR is missing; "},
    {ZOLVEK_EXAMPLE_DATA,
     {"--bogus", "d"},
     2,
     Stream::Err,
     "zolvek-example-data: unknown option \"--bogus\"; "},
    {ZOLVEK_CALIBRATE,
     {"--help"},
     0,
     Stream::Out,
     "Usage: zolvek-calibrate OBSFILE TOL KXMAX KYMAX\n"},
    {ZOLVEK_CALIBRATE, {"--version"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_CALIBRATE, {"-h"}, 0, Stream::Out, "Usage: zolvek-calibrate OBSFILE"},
    {ZOLVEK_CALIBRATE, {"--h"}, 0, Stream::Out, "Usage: zolvek-calibrate OBSFILE"},
    {ZOLVEK_CALIBRATE, {"--vers"}, 0, Stream::Out, "zolvek 0.2.0\n"},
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
    {ZOLVEK_MATRIX, {"-h"}, 0, Stream::Out, "Usage: zolvek-matrix NCOL NROW\n"},
    {ZOLVEK_MATRIX, {"--hel"}, 0, Stream::Out, "Usage: zolvek-matrix NCOL NROW\n"},
    {ZOLVEK_MATRIX, {"--v"}, 0, Stream::Out, "zolvek 0.2.0\n"},
    {ZOLVEK_MATRIX,
     {"--"},
     2,
     Stream::Err,
     "zolvek-matrix: 2 arguments expected, 1 given; usage: zolvek-matrix NCOL NROW\r\n"},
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

// Maps each file name in the folder to its content. Since names are keys, comparing two such maps
// shows a file added or removed as well as one changed. Subfolders are not descended into.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // An entry that cannot be read is recorded as "?", which is no content in FILES, so it makes
    // the comparison fail instead of dropping out of it.
    files[entry.path().filename().string()] = read_whole_file(entry.path()).value_or("?");
  }
  return files;
}

// Runs each row in a fresh folder holding all of FILES, then checks status, both streams and the
// folder's content. A new folder for each row keeps a file damaged by one run from failing the
// rows after it.
TEST(CommandLine, HelpVersionAndUsageErrorsTouchNoFile) {
  for (const Case& c : CASES) {
    Folder root("zolvek-command-line");
    // The program runs one level below the root, because the captures go to the root and would
    // otherwise appear in the snapshot as files that FILES does not have.
    const fs::path dir = root.path() / "run";
    fs::create_directory(dir);
    // The temporary stream is closed at the end of the statement, so the content is on file before
    // the child starts.
    for (const auto& [name, text] : FILES) std::ofstream(dir / name) << text;

    std::vector<std::string> argv = {c.program};
    // The arguments are handed over as a list, with no shell command line to quote them for. That
    // is how the empty argument and the raw control bytes of the table can be given as they stand.
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = run_child({.argv = argv, .folder = dir, .captures = root.path()});

    std::string where = std::string(c.program) + " with";
    for (const std::string& argument : c.arguments) where += " \"" + argument + "\"";
    EXPECT_TRUE(run.exited) << where;
    EXPECT_EQ(run.status, c.status) << where;
    const std::string& text = c.stream == Stream::Out ? run.out : run.err;
    const std::string& other = c.stream == Stream::Out ? run.err : run.out;
    // If the output is shorter than the expected text, substr returns all of it and the comparison
    // fails; it does not throw, as the start position is 0.
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << where;
    EXPECT_EQ(other, "") << where;
    // The former contents must survive too: an output file opened for writing and left empty would
    // differ from "former\n".
    EXPECT_EQ(snapshot(dir), FILES) << where;
    if (c.status == 2) {
      // One line, ended as every report line of the programs is.
      EXPECT_EQ(text.find('\n'), text.size() - 1) << where;
      // This also catches an empty text, which passes the check above: find gives npos, and size()
      // - 1 wraps round to the same value.
      EXPECT_TRUE(text.ends_with("\r\n")) << where;
    }
    // One side is made a std::string so that the characters are compared. Two const char pointers
    // would be compared by address, which need not be equal for equal literals.
    const bool with_options =
        c.program == std::string(ZOLVEK_TOOL) || c.program == std::string(ZOLVEK_EXAMPLE_DATA);
    if (with_options && c.status == 2) {
      // The hint names the program without its folder, hence filename(). Searching for it here
      // covers the rows whose expected text ends at "; ", before the hint. The other two programs
      // end their errors with a usage line instead, so they are left out.
      EXPECT_NE(text.find("; see " + std::string(fs::path(c.program).filename()) + " --help\r\n"),
                std::string::npos)
          << where;
    }
  }
}

// Looks for each word anywhere in the help text, in no set order, so the help can be reworded as
// long as it still names these files and the manual page.
TEST(CommandLine, HelpNamesTheFilesAndTheManual) {
  const std::map<std::string, std::vector<std::string>> mentions = {
      {ZOLVEK_TOOL, {"ZOLVEK.dat", "Input.dat", "Output.dat", "man zolvek"}},
      {ZOLVEK_CALIBRATE,
       {"ZOLVEK.dat", "valores.dat", "valores_malos.dat", "man zolvek-calibrate"}},
      {ZOLVEK_MATRIX, {"matrix.dat", "grid.dat", "man zolvek-matrix"}},
      {ZOLVEK_EXAMPLE_DATA, {"ZOLVEK.dat", "Input.dat", "--queries N", "man zolvek-example-data"}},
  };
  for (const auto& [program, words] : mentions) {
    Folder root("zolvek-help");
    // The folder holds none of the data files, so the help has to come out without them.
    const auto run =
        run_child({.argv = {program, "--help"}, .folder = root.path(), .captures = root.path()});
    for (const std::string& word : words) {
      EXPECT_NE(run.out.find(word), std::string::npos) << program << " --help lacks " << word;
    }
  }
}

// Every write to /dev/full fails for lack of space. A text as short as the version may sit in a
// buffer until it is flushed, so a program that ignores the result of that last step would end
// with status 0 and its output lost.
TEST(CommandLine, AFullStandardOutputIsAFailure) {
  Folder root("zolvek-full");
  for (const char* program : {ZOLVEK_TOOL, ZOLVEK_CALIBRATE, ZOLVEK_MATRIX, ZOLVEK_EXAMPLE_DATA}) {
    const auto run = run_child({.argv = {program, "--version"},
                                .folder = root.path(),
                                .captures = root.path(),
                                .stdout_path = "/dev/full"});
    // Status 1 keeps this failure apart from the 2 of a refused argument list.
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_NE(run.err.find("cannot write on standard output"), std::string::npos) << program;
  }
}

// zolvek-example-data takes its options before or after DIR, in any form.
TEST(CommandLine, ExampleDataTakesItsOptionsInAnyPlace) {
  Folder root("zolvek-example-data");
  // Each key must be the DIR given in its arguments, since the results are looked up under it.
  // Between them, "a" and "b" cover a value after "=", as a separate argument and attached to the
  // short option, with DIR last and first. All runs share one root, each writing to its own
  // folder.
  const std::map<std::string, std::vector<std::string>> runs = {
      {"a", {"--queries=3", "--seed", "7", "a"}},
      {"b", {"b", "-q3", "-s7"}},
      {"-q", {"--", "-q"}},  // a folder named -q, sample queries
  };
  std::map<std::string, std::string> inputs;
  for (const auto& [folder, arguments] : runs) {
    std::vector<std::string> argv = {ZOLVEK_EXAMPLE_DATA};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = run_child({.argv = argv, .folder = root.path(), .captures = root.path()});
    EXPECT_EQ(run.status, 0) << folder;
    EXPECT_EQ(run.err, "") << folder;
    // A missing file becomes a text without a newline. Were it missing in both "a" and "b", their
    // comparison would still hold, but the count of lines would be 0 and not 3.
    inputs[folder] = read_whole_file(root.path() / folder / "Input.dat").value_or("(absent)");
    EXPECT_TRUE(fs::exists(root.path() / folder / "ZOLVEK.dat")) << folder;
  }
  // One line for each query, so --queries=3 must leave three newlines.
  EXPECT_EQ(std::count(inputs["a"].begin(), inputs["a"].end(), '\n'), 3);
  EXPECT_EQ(inputs["a"], inputs["b"]);  // the same seed, the same queries
  EXPECT_NE(inputs["-q"].find("40.5 -5.25\r\n"), std::string::npos);  // the samples
}

}  // namespace
