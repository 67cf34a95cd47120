// DATA: the data window, the kept and rejected observations, the report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "fixture.h"
#include "grid/grid.h"
#include "records/write/writer.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

using namespace testing;
using storage::DATAXYZ;

// The members are singles, like the stored numbers, and the defaulted comparison is exact, so a
// value that differs in its last bit fails a test.
struct Observation {
  float lon, lat, value;
  bool operator==(const Observation&) const = default;
};

// GoogleTest finds this function through the type's namespace and uses it in failure messages;
// without it the bytes of the struct would be printed.
void PrintTo(const Observation& o, std::ostream* out) {
  *out << "(" << o.lon << ", " << o.lat << ", " << o.value << ")";
}

// Only the first NOBS entries belong to the last call. The storage outlives a call, so entries
// beyond them may be left from earlier ones.
std::vector<Observation> stored(int NOBS) {
  std::vector<Observation> kept;
  for (int i = 0; i < NOBS; ++i)
    kept.push_back({DATAXYZ.OBSLON[i], DATAXYZ.OBSLAT[i], DATAXYZ.OBSVAL[i]});
  return kept;
}

class CalibrationDataTest : public RoutineTest {
 protected:
  struct Result {
    // Both numbers start at -1, which no test expects, so a 0 can only have been set by DATA.
    int NOBS = -1;
    int IFLAG = -1;
    std::string report;
  };

  // DATA with the tool's geometry or a small one (NX = 5, NY = 4, 0.5 apart
  // from 40 N, 10 W: the window is 40 < lat < 41.5, -10 < lon < -8).
  Result load(std::string_view file, int NX = grid::TOOL.NX, int NY = grid::TOOL.NY,
              double STEP = grid::TOOL.STEP) {
    Result result;
    StdoutCapture capture;
    // padded_file_name gives no value for a name longer than FNAME_LENGTH, so callers of load must
    // pass a shorter or equal one.
    DATA(NX, NY, grid::TOOL.LAT0, grid::TOOL.LON0, STEP, *padded_file_name(file), result.NOBS,
         result.IFLAG);
    result.report = capture.stop();
    return result;
  }
  // Five columns and four rows put the upper bounds at -10 + 4 * 0.5 = -8 and 40 + 3 * 0.5 = 41.5.
  Result load_small(std::string_view file) { return load(file, 5, 4, 0.5); }
};

TEST_F(CalibrationDataTest, KeepsWhatLiesStrictlyInsideTheWindowAndReports) {
  write_file("obs.dat",
             "-5.0 41.0 1.5\n"
             "-10.0 41.0 2.0\n"               // on the western edge
             "-5.0 40.0 3.0\n"                // on the southern edge
             "-5.0 43.975 4.0\n"              // 43.975 as a single is the northern bound
             "3.975 42.0 5.0\n"               // 3.975 as a single lies below the eastern bound
             "3.9750001430511475 42.0 6.0\n"  // the eastern bound itself
             "-9.999999 40.000004 7.0\n"      // just inside the south-west corner
             "20.0 60.0 8.0\n");
  Result result = load("obs.dat");

  EXPECT_EQ(result.NOBS, 3);
  EXPECT_EQ(result.IFLAG, 1);
  // Two neighbouring singles decide the eastern edge: 3.975 is stored as about 3.9749999 and kept,
  // while the bound is about 3.9750001 and rejected, although both print as 3.975000.
  EXPECT_EQ(stored(3),
            (std::vector<Observation>{
                {-5.0f, 41.0f, 1.5f}, {3.975f, 42.0f, 5.0f}, {-9.999999f, 40.000004f, 7.0f}}));
  // The five rejected observations appear in input order, as singles; with the three kept they
  // make up the 8 points reported.
  EXPECT_EQ(read_file("valores_malos.dat"),
            singles({-10.0f, 41.0f, 2.0f}) + singles({-5.0f, 40.0f, 3.0f}) +
                singles({-5.0f, 43.975f, 4.0f}) + singles({3.9750001430511475f, 42.0f, 6.0f}) +
                singles({20.0f, 60.0f, 8.0f}));
  EXPECT_EQ(result.report, records_of({
                               "  ",
                               " Data points in file =           8",
                               "  ",
                               " Data window (lat. N):   40.00000       43.97500    ",
                               " Data window (long. E):  -10.00000       3.975000    ",
                               "  ",
                               " ... data points in this window =           3",
                           }));
}

// With nothing to reject the file is not even emptied, so its former content survives.
TEST_F(CalibrationDataTest, EmptyFileLeavesTheRejectedFileAsItWas) {
  write_file("obs.dat", "");
  write_file("valores_malos.dat", "former content\r\n");
  Result result = load("obs.dat");
  EXPECT_EQ(result.NOBS, 0);
  EXPECT_EQ(result.IFLAG, 0);
  EXPECT_EQ(read_file("valores_malos.dat"), "former content\r\n");
  EXPECT_NE(result.report.find(" Data points in file =           0\r\n"), std::string::npos);
  EXPECT_NE(result.report.find(" ... data points in this window =           0\r\n"),
            std::string::npos);
}

// The old file stays in place here too, so the flag, not the existence of valores_malos.dat, tells
// a caller whether this call rejected anything.
TEST_F(CalibrationDataTest, AllInsideGivesFlagZeroAndWritesNothing) {
  write_file("obs.dat", "-9.5 40.5 1\n-8.5,41.0,2\n");
  write_file("valores_malos.dat", "former content\r\n");
  Result result = load_small("obs.dat");
  EXPECT_EQ(result.NOBS, 2);
  EXPECT_EQ(result.IFLAG, 0);
  EXPECT_EQ(read_file("valores_malos.dat"), "former content\r\n");
}

TEST_F(CalibrationDataTest, RejectedRecordsCutAnOlderLongerFile) {
  write_file("obs.dat", "-9.5 40.5 1\n0 0 2\n");
  // The old content is much longer than the one new record; the comparison of the whole file below
  // fails if any of it remains.
  write_file("valores_malos.dat", std::string(500, 'x') + "\r\n");
  Result result = load_small("obs.dat");
  EXPECT_EQ(result.NOBS, 1);
  EXPECT_EQ(result.IFLAG, 1);
  EXPECT_EQ(read_file("valores_malos.dat"), singles({0.0f, 0.0f, 2.0f}));
}

// With one row both latitude bounds are 40 + 0 * 0.5 = 40, and no latitude lies strictly between
// them: 40.0 is on the edge and 40.5 above it.
TEST_F(CalibrationDataTest, SingleRowWindowRejectsEverything) {
  write_file("obs.dat", "-9.5 40.0 1\n-9.5 40.5 2\n");
  Result result = load("obs.dat", 5, 1, 0.5);
  EXPECT_EQ(result.NOBS, 0);
  EXPECT_EQ(result.IFLAG, 1);
  EXPECT_EQ(read_file("valores_malos.dat"),
            singles({-9.5f, 40.0f, 1.0f}) + singles({-9.5f, 40.5f, 2.0f}));
  EXPECT_NE(result.report.find(" Data window (lat. N):   40.00000       40.00000    "),
            std::string::npos);
}

TEST_F(CalibrationDataTest, ObservationsSpanRecordsAndIgnoreExtraNumbers) {
  // The first observation takes its numbers from three records, skipping the blank one. Once the
  // third number is read the rest of that record is dropped, so the extra 99s do not start the
  // next observation and the trailing text is never converted.
  write_file("obs.dat", "-9.5\n\n40.5 1.0 99 99\n-9.0 41.0 2.0 text after the value\n");
  Result result = load_small("obs.dat");
  EXPECT_EQ(result.NOBS, 2);
  EXPECT_EQ(stored(2), (std::vector<Observation>{{-9.5f, 40.5f, 1.0f}, {-9.0f, 41.0f, 2.0f}}));
}

// Numbers that a read does not receive stay as the previous observation had
// them, within a call and from one call to the next; an observation cut off
// by the end of the file is not counted, but the numbers it received stay.
TEST_F(CalibrationDataTest, NullValuesKeepThePreviousObservationsNumbers) {
  // The second record keeps longitude -9.5. The slash in the third ends the read, keeping 41.0 and
  // 2.0. The fourth runs into the end of the file after two numbers, so the count stays 3, but
  // -8.5 and 41.25 have been received.
  write_file("first.dat", "-9.5 40.5 1.0\n,41.0,2.0\n-9.0 /\n-8.5 41.25\n");
  Result first = load_small("first.dat");
  EXPECT_EQ(first.NOBS, 3);
  EXPECT_EQ(stored(3), (std::vector<Observation>{
                           {-9.5f, 40.5f, 1.0f}, {-9.5f, 41.0f, 2.0f}, {-9.0f, 41.0f, 2.0f}}));
  EXPECT_NE(first.report.find(" Data points in file =           3\r\n"), std::string::npos);

  // Both coordinates are null here and come from the incomplete observation of the first file,
  // giving (-8.5, 41.25, 3).
  write_file("second.dat", ",,3.0\n");
  Result second = load_small("second.dat");
  EXPECT_EQ(second.NOBS, 1);
  EXPECT_EQ(stored(1), (std::vector<Observation>{{-8.5f, 41.25f, 3.0f}}));
}

TEST_F(CalibrationDataTest, TrailingBlanksOfTheNameAreNotPartOfIt) {
  // The blank inside the name is part of it; only those at the end are dropped.
  write_file("obs file.dat", "-9.5 40.5 1\n");
  EXPECT_EQ(load_small("obs file.dat   ").NOBS, 1);
  // A name of exactly FNAME_LENGTH characters still fits; one more gives no value.
  EXPECT_FALSE(padded_file_name(std::string(FNAME_LENGTH + 1, 'a')).has_value());
  EXPECT_TRUE(padded_file_name(std::string(FNAME_LENGTH, 'a')).has_value());
}

TEST_F(CalibrationDataTest, MissingFileFailsBeforeTheRejectedFileIsTouched) {
  records::Ending ending = run_until_end([&] { load_small("absent.dat"); });
  EXPECT_EQ(ending.status, records::failure_status(29));
  EXPECT_EQ(ending.line, failure_line(29, "file not found", 1, dir_.path() / "absent.dat"));
  // The input is opened before anything is written, so a wrong name leaves no new file behind.
  EXPECT_FALSE(file_exists("valores_malos.dat"));
}

TEST_F(CalibrationDataTest, ValueThatIsNotANumberFailsAndKeepsTheRecordsWritten) {
  // The first record is outside the window and the second fails at its latitude, so the check
  // below shows that a rejection already written survives the failure.
  write_file("obs.dat", "0 0 1\n-9.5 abc 1\n");
  records::Ending ending = run_until_end([&] { load_small("obs.dat"); });
  EXPECT_EQ(ending.status, records::failure_status(59));
  EXPECT_NE(ending.line.find("unit 1, file " + (dir_.path() / "obs.dat").string()),
            std::string::npos);
  EXPECT_EQ(read_file("valores_malos.dat"), singles({0.0f, 0.0f, 1.0f}));
}

TEST_F(CalibrationDataTest, MoreObservationsInsideThanTheStorageHoldsStopTheRun) {
  std::string text = "0 0 -1\n";  // one rejected record first
  // The inclusive bound makes one record more than fits. Each carries its own index as value,
  // which a single holds exactly at this size.
  for (int i = 0; i <= MAX_OBSERVATIONS; ++i) text += "-9.5 40.5 " + std::to_string(i) + "\n";
  write_file("many.dat", text);
  records::Ending ending = run_until_end([&] { load_small("many.dat"); });
  EXPECT_EQ(ending.status, LIMIT_STATUS);
  EXPECT_EQ(ending.line,
            "zolvek: limit exceeded: more than 250000 observations lie inside the data window, "
            "file " +
                (dir_.path() / "many.dat").string());
  EXPECT_EQ(read_file("valores_malos.dat"), singles({0.0f, 0.0f, -1.0f}));
  // The last slot still holds the value of its own index, so the surplus observation stopped the
  // run without overwriting it.
  EXPECT_EQ(DATAXYZ.OBSVAL[MAX_OBSERVATIONS - 1], static_cast<float>(MAX_OBSERVATIONS - 1));
}

// This is the other side of the limit: a full storage is accepted, and only one observation more
// ends the run.
TEST_F(CalibrationDataTest, ExactlyAsManyObservationsAsTheStorageHoldsAreKept) {
  std::string text;
  for (int i = 0; i < MAX_OBSERVATIONS; ++i) text += "-9.5 40.5 1\n";
  write_file("full.dat", text);
  Result result = load_small("full.dat");
  EXPECT_EQ(result.NOBS, MAX_OBSERVATIONS);
  EXPECT_EQ(result.IFLAG, 0);
}

}  // namespace
}  // namespace zolvek::calibration
