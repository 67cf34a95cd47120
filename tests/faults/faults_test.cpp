// File-system faults met by the real executables: failed writes, missing,
// unreadable and unwritable files, and folders where files are expected.
// Each ends the run with its one-line report and exit status, touches no
// file it should not, and keeps every record already ended.
#include <functional>

#include "programs.h"

namespace zolvek::faults {
namespace {

constexpr int WRITE_ERROR = 38;
constexpr int NOT_FOUND = 29;
constexpr int DENIED = 9;
constexpr int READ_ERROR = 39;
constexpr std::string_view WRITE_TEXT = "error during write";
constexpr std::string_view NOT_FOUND_TEXT = "file not found";
constexpr std::string_view DENIED_TEXT = "permission to access file denied";
constexpr std::string_view READ_TEXT = "error during read";

// The records of a text, each without its CR LF.
std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    records.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return records;
}

// Queries inside the grid window, one per record.
std::string queries(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "41." + std::to_string(100 + i % 800) + " -2.5\n";
  return text;
}

// Five observations inside the window and two outside it (longitude,
// latitude, value).
constexpr std::string_view OBSERVATIONS =
    "-5.0 41.0 12.3\n-4.0 42.0 12.4\n0.5 40.5 12.2\n2.0 43.0 12.6\n-9.0 41.5 12.1\n"
    "-11.0 41.0 9.9\n0.0 45.0 9.8\n";

class Faults : public RunFolder {
 public:
  void tool_inputs() {
    write("ZOLVEK.dat", constant_grid());
    write("Input.dat", queries(3));
  }
  void calibrate_inputs() {
    write("ZOLVEK.dat", constant_grid());
    write("obs.dat", OBSERVATIONS);
  }
  void matrix_inputs() { write("matrix.dat", "1.5 2.5 9.0\n3.5 4.5 9.0\n"); }

 protected:
  void expect_failure(const Outcome& result, int n, std::string_view message, int unit,
                      const fs::path& file) {
    EXPECT_EQ(result.status, n);
    EXPECT_EQ(result.err, failure_record(n, message, unit, file));
  }
};

// ---- Failed writes ----

TEST_F(Faults, AnswersToAFullDeviceFailWith38) {
  // A few answers fail when the file is closed, many as soon as the first
  // block is handed over.
  for (int count : {3, 100'000}) {
    SCOPED_TRACE(count);
    tool_inputs();
    write("Input.dat", queries(count));
    fs::remove(path("Output.dat"));
    fs::create_symlink("/dev/full", path("Output.dat"));
    Outcome result = run(TOOL);
    expect_failure(result, WRITE_ERROR, WRITE_TEXT, 2, path("Output.dat"));
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(Faults, GridToAFullDeviceFailsWith38) {
  matrix_inputs();
  fs::create_symlink("/dev/full", path("grid.dat"));
  expect_failure(run(MATRIX, {"2", "2"}), WRITE_ERROR, WRITE_TEXT, 2, path("grid.dat"));
}

// The calibration writes valores_malos.dat, two reports and valores.dat; a
// failed write of one leaves the others exactly as a program writing record
// by record leaves them: what was ended before the failing record, nothing
// after it.
class CalibrationWriteFault : public Faults {
 protected:
  struct Files {
    std::string out;
    std::optional<std::string> accepted, rejected;
  };
  // TOL 0 deletes every observation: valores_malos.dat receives all of them.
  const std::vector<std::string> args{"obs.dat", "0", "2", "2"};

  Files run_clean(const Options& options = Options(), std::string TOL = "0") {
    calibrate_inputs();
    fs::remove(path("valores.dat"));
    fs::remove(path("valores_malos.dat"));
    Outcome result = run(CALIBRATE, {"obs.dat", TOL, "2", "2"}, options);
    return {result.out, file("valores.dat"), file("valores_malos.dat")};
  }
  // valores_malos.dat as DATA leaves it: a tolerance that deletes nothing
  // leaves the file as it was.
  std::string rejected_by_DATA() {
    const Files kept = run_clean(Options(), "1e30");
    EXPECT_TRUE(kept.rejected.has_value());
    EXPECT_EQ(records_of(kept.rejected.value_or("")).size(), 2u);
    return kept.rejected.value_or("");
  }
};

// valores.dat fails when the copy of the former rejections is handed over,
// before valores_malos.dat is opened again for writing: DATA's records stay.
TEST_F(CalibrationWriteFault, FullAcceptedFileKeepsTheReportsAndTheFormerRejections) {
  const std::string former = rejected_by_DATA();
  const Files normal = run_clean();
  ASSERT_TRUE(normal.rejected.has_value());
  ASSERT_EQ(records_of(*normal.rejected).size(), 5u) << *normal.rejected;

  calibrate_inputs();
  fs::remove(path("valores_malos.dat"));
  fs::remove(path("valores.dat"));
  fs::create_symlink("/dev/full", path("valores.dat"));
  Outcome result = run(CALIBRATE, args);
  expect_failure(result, WRITE_ERROR, WRITE_TEXT, 1, path("valores.dat"));
  // Every report before the screening; not the last one.
  std::vector<std::string> reports = records_of(normal.out);
  ASSERT_GT(reports.size(), 3u);
  reports.resize(reports.size() - 3);
  EXPECT_EQ(records_of(result.out), reports);
  EXPECT_EQ(file("valores_malos.dat"), former);
}

// Standard output fails when its reports are handed over, before valores.dat
// is opened: the screening's files are not touched.
TEST_F(CalibrationWriteFault, FullStandardOutputStopsBeforeTheScreeningFiles) {
  const std::string former = rejected_by_DATA();
  const Files full = run_clean(stdout_to("/dev/full"));
  EXPECT_EQ(full.accepted, std::nullopt);
  EXPECT_EQ(full.rejected, former);
  calibrate_inputs();
  Outcome result = run(CALIBRATE, args, stdout_to("/dev/full"));
  expect_failure(result, WRITE_ERROR, WRITE_TEXT, 6, "/dev/stdout");
}

// ---- What the reports and arguments show ----

// A line feed in a file name cannot make the one-line report two lines.
TEST_F(Faults, ControlCharactersOfAFileNameAreShownEscaped) {
  calibrate_inputs();
  const Outcome result = run(CALIBRATE, {"obs\nzolvek: severe (0): fake\t\x01", "1", "2", "2"});
  expect_failure(result, NOT_FOUND, NOT_FOUND_TEXT, 1,
                 path("obs\\nzolvek: severe (0): fake\\t\\x01"));
}

// A tolerance too small for a single reads as zero, as a record would give it.
TEST_F(CalibrationWriteFault, ToleranceBelowTheSmallestSingleIsZero) {
  const Files zero = run_clean(Options(), "0");
  const Files tiny = run_clean(Options(), "1e-46");
  EXPECT_EQ(tiny.out, zero.out);
  EXPECT_EQ(tiny.accepted, zero.accepted);
  EXPECT_EQ(tiny.rejected, zero.rejected);
}

// ---- Files that cannot be opened ----

// A command run on inputs prepared by `setup`, expected to fail on one file.
struct OpenCase {
  std::string name;
  std::string_view executable;
  std::vector<std::string> args;
  std::function<void(Faults&)> setup;
  std::string file;  // relative to the folder
  int unit;
  std::vector<std::string> untouched;  // files that must not be created
};

class OpenFaults : public Faults {
 protected:
  // Runs each case with `fault` applied to its file, expecting failure n;
  // `after` checks what is left.
  void run_cases(const std::vector<OpenCase>& cases,
                 const std::function<void(const fs::path&)>& fault, int n, std::string_view message,
                 const Options& options = Options(),
                 const std::function<void(const fs::path&)>& after = {}) {
    for (const OpenCase& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
      c.setup(*this);
      fault(path(c.file));
      expect_failure(run(c.executable, c.args, options), n, message, c.unit, path(c.file));
      for (const std::string& name : c.untouched) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path(name)))) << name << " was created";
      }
      if (after) after(path(c.file));
    }
  }

  static void tool(Faults& f) { f.tool_inputs(); }
  static void calibrate(Faults& f) { f.calibrate_inputs(); }
  static void matrix(Faults& f) { f.matrix_inputs(); }

  const std::vector<std::string> calibrate_args{"obs.dat", "1.0", "2", "2"};

  // Every input file of the commands, and the file opened before it that
  // must stay untouched.
  std::vector<OpenCase> input_cases() const {
    return {
        {"grid of the tool", TOOL, {}, tool, "ZOLVEK.dat", 1, {"Output.dat"}},
        {"queries", TOOL, {}, tool, "Input.dat", 1, {"Output.dat"}},
        {"grid of the calibration",
         CALIBRATE,
         calibrate_args,
         calibrate,
         "ZOLVEK.dat",
         1,
         {"valores_malos.dat", "valores.dat"}},
        {"observations",
         CALIBRATE,
         calibrate_args,
         calibrate,
         "obs.dat",
         1,
         {"valores_malos.dat", "valores.dat"}},
        {"matrix", MATRIX, {"2", "2"}, matrix, "matrix.dat", 1, {"grid.dat"}},
    };
  }
  std::vector<OpenCase> output_cases() const {
    return {
        {"answers", TOOL, {}, tool, "Output.dat", 2, {}},
        {"rejected observations",
         CALIBRATE,
         calibrate_args,
         calibrate,
         "valores_malos.dat",
         2,
         {"valores.dat"}},
        {"grid of the matrix", MATRIX, {"2", "2"}, matrix, "grid.dat", 2, {}},
    };
  }
};

TEST_F(OpenFaults, MissingInputFilesGive29) {
  run_cases(
      input_cases(), [](const fs::path& file) { fs::remove(file); }, NOT_FOUND, NOT_FOUND_TEXT);
}

TEST_F(OpenFaults, MissingFoldersOnThePathGive29) {
  const std::vector<OpenCase> cases = {
      {"missing folder",
       CALIBRATE,
       {"nowhere/obs.dat", "1.0", "2", "2"},
       calibrate,
       "nowhere/obs.dat",
       1,
       {"valores_malos.dat"}},
      {"plain file as a folder",
       CALIBRATE,
       {"obs.dat/obs.dat", "1.0", "2", "2"},
       calibrate,
       "obs.dat/obs.dat",
       1,
       {"valores_malos.dat"}},
      // The final slash names a folder, which is missing: not a folder
      // given as the file (9).
      {"missing folder as the answer file",
       TOOL,
       {"-o", "nowhere/"},
       tool,
       "nowhere/",
       2,
       {"nowhere"}},
  };
  run_cases(
      cases, [](const fs::path&) {}, NOT_FOUND, NOT_FOUND_TEXT);
}

TEST_F(OpenFaults, FoldersNamedAsFilesGive9) {
  auto make_folder = [](const fs::path& file) {
    fs::remove(file);
    fs::create_directory(file);
  };
  run_cases(input_cases(), make_folder, DENIED, DENIED_TEXT);
  run_cases(output_cases(), make_folder, DENIED, DENIED_TEXT);
}

// /proc/self/mem opens, but reading its start (which no process maps)
// fails: a read fault on any file.
TEST_F(OpenFaults, FailedReadsGive39) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to read from";
  const std::vector<OpenCase> cases = {
      {"grid of the tool", TOOL, {}, tool, "ZOLVEK.dat", 1, {"Output.dat"}},
      {"queries", TOOL, {}, tool, "Input.dat", 1, {}},
      {"observations", CALIBRATE, calibrate_args, calibrate, "obs.dat", 1, {"valores.dat"}},
      {"matrix", MATRIX, {"2", "2"}, matrix, "matrix.dat", 1, {}},
  };
  auto failing = [](const fs::path& file) {
    fs::remove(file);
    fs::create_symlink("/proc/self/mem", file);
  };
  run_cases(cases, failing, READ_ERROR, READ_TEXT);
}

TEST_F(OpenFaults, UnreadableInputFilesGive9) {
  tool_inputs();
  open_to_everyone();
  fs::permissions(path("Input.dat"), fs::perms::none);
  if (auto why = cannot_show_refusal(TOOL, path("Input.dat"), O_RDONLY)) GTEST_SKIP() << *why;
  auto unreadable = [this](const fs::path& file) {
    open_to_everyone();
    fs::permissions(file, fs::perms::none);
  };
  run_cases(input_cases(), unreadable, DENIED, DENIED_TEXT, as_nobody());
}

TEST_F(OpenFaults, UnwritableOutputFilesGive9AndKeepTheirContent) {
  tool_inputs();
  open_to_everyone();
  fs::permissions(path("Input.dat"), fs::perms::owner_read | fs::perms::others_read);
  if (auto why = cannot_show_refusal(TOOL, path("Input.dat"), O_WRONLY)) GTEST_SKIP() << *why;
  const std::string former = "a former file\r\n";
  auto unwritable = [&](const fs::path& file) {
    write(file.filename().string(), former);
    open_to_everyone();
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  run_cases(output_cases(), unwritable, DENIED, DENIED_TEXT, as_nobody(),
            [&](const fs::path& file) { EXPECT_EQ(read(file), former); });
}

}  // namespace
}  // namespace zolvek::faults
