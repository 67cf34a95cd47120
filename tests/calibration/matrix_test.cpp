// MATRIX: rows of NCOL + 1 numbers to NCOL records of one double each.
#include <gtest/gtest.h>

#include <string>

#include "calibration/calibration.h"
#include "fixture.h"
#include "records/write/writer.h"

namespace zolvek::calibration {
namespace {

using namespace testing;

// One record per value, as grid.dat holds them.
std::string grid_records(std::initializer_list<double> values) {
  std::string text;
  for (double v : values) text += records::render_real(v) + "\r\n";
  return text;
}

using CalibrationMatrixTest = RoutineTest;

TEST_F(CalibrationMatrixTest, WritesAllButTheLastNumberOfEachRow) {
  write_file("matrix.dat", "1.5 2.5 9.0\n3.5,4.5,9.0\n");
  MATRIX(2, 2);
  EXPECT_EQ(read_file("grid.dat"),
            records_of({"   1.50000000000000     ", "   2.50000000000000     ",
                        "   3.50000000000000     ", "   4.50000000000000     "}));
}

// A row that a record does not fill goes on in the next record, whose rest is skipped.
TEST_F(CalibrationMatrixTest, RowsSpanRecordsAndSkipTheRestOfTheLastOne) {
  write_file("matrix.dat", "1 2\n\n3 4 rest is skipped\n5 6 7 8 9\n");
  MATRIX(3, 2);
  EXPECT_EQ(read_file("grid.dat"), grid_records({1, 2, 3, 5, 6, 7}));
}

// ROWBUF keeps what a read does not receive, from row to row and from call to call.
TEST_F(CalibrationMatrixTest, NullValuesKeepThePreviousRowsNumbers) {
  write_file("matrix.dat", "1 2 3 4\n5,,7 8\n9 /\n");
  MATRIX(3, 3);
  EXPECT_EQ(read_file("grid.dat"), grid_records({1, 2, 3, 5, 2, 7, 9, 2, 7}));
  write_file("matrix.dat", ",,,10\n");
  MATRIX(3, 1);
  EXPECT_EQ(read_file("grid.dat"), grid_records({9, 2, 7}));
}

TEST_F(CalibrationMatrixTest, NoRowsLeaveTheGridFileAsItWas) {
  write_file("matrix.dat", "");
  write_file("grid.dat", "former content\r\n");
  for (int NROW : {0, -3}) {
    MATRIX(2, NROW);
    EXPECT_EQ(read_file("grid.dat"), "former content\r\n");
  }
}

// NCOL = 0 reads one number per row; below that a row takes a record and no
// number. Either way nothing is written, and a third row is not there.
TEST_F(CalibrationMatrixTest, NoColumnsReadRowsAndWriteNothing) {
  write_file("matrix.dat", "1\n2\n");
  write_file("grid.dat", "former content\r\n");
  for (int NCOL : {0, -1, -5}) {
    MATRIX(NCOL, 2);
    EXPECT_EQ(read_file("grid.dat"), "former content\r\n");
    records::Ending ending = run_until_end([&] { MATRIX(NCOL, 3); });
    EXPECT_EQ(ending.status, records::failure_status(24)) << NCOL;
  }
}

TEST_F(CalibrationMatrixTest, EndOfFileBeforeTheLastRowFailsAndKeepsTheRowsWritten) {
  write_file("matrix.dat", "1 2 3\n4 5\n");
  records::Ending ending = run_until_end([] { MATRIX(2, 3); });
  EXPECT_EQ(ending.status, records::failure_status(24));
  EXPECT_EQ(ending.line,
            failure_line(24, "end-of-file during read", 1, dir_.path() / "matrix.dat"));
  EXPECT_EQ(read_file("grid.dat"), grid_records({1, 2}));
}

TEST_F(CalibrationMatrixTest, MissingMatrixFileFailsBeforeTheGridFileIsTouched) {
  records::Ending ending = run_until_end([] { MATRIX(2, 1); });
  EXPECT_EQ(ending.status, records::failure_status(29));
  EXPECT_NE(ending.line.find("unit 1, file " + (dir_.path() / "matrix.dat").string()),
            std::string::npos);
  EXPECT_FALSE(file_exists("grid.dat"));
}

TEST_F(CalibrationMatrixTest, RowBufferHoldsAtMost570WrittenValues) {
  std::string row;
  for (int i = 1; i <= MAX_NCOL + 1; ++i) row += std::to_string(i) + " ";
  write_file("matrix.dat", row + "\n");
  MATRIX(MAX_NCOL, 1);
  std::string grid = read_file("grid.dat");
  EXPECT_EQ(grid.size(), static_cast<std::size_t>(MAX_NCOL) * 26);
  EXPECT_TRUE(grid.ends_with(grid_records({570})));

  write_file("grid.dat", "former content\r\n");
  records::Ending ending = run_until_end([] { MATRIX(MAX_NCOL + 1, 1); });
  EXPECT_EQ(ending.status, LIMIT_STATUS);
  EXPECT_EQ(ending.line,
            "zolvek: limit exceeded: NCOL = 571 is above 570, the row buffer holds 571 numbers "
            "per row, file " +
                (dir_.path() / "matrix.dat").string());
  EXPECT_EQ(read_file("grid.dat"), "former content\r\n");
}

}  // namespace
}  // namespace zolvek::calibration
