// MATRIX: rows of matrix.dat to one value per record in grid.dat.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "calibration/calibration.h"
#include "calibration/statement.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"

namespace zolvek::calibration {
namespace {

constexpr int MATRIX_UNIT = 1;
constexpr int GRID_UNIT = 2;

// The row just read, kept from one row and one call to the next: a number
// that a row's read does not receive stays as the previous row had it.
std::array<double, MAX_NCOL + 1> ROWBUF{};

}  // namespace

void MATRIX(int NCOL, int NROW) {
  if (NCOL > MAX_NCOL) {
    records::stop_at_limit("NCOL = " + std::to_string(NCOL) + " is above " +
                           std::to_string(MAX_NCOL) + ", the row buffer holds " +
                           std::to_string(MAX_NCOL + 1) + " numbers per row, file " +
                           records::absolute_path(MATRIX_FILE));
  }
  records::open_input(MATRIX_UNIT, MATRIX_FILE);
  records::open_output(GRID_UNIT, GRID_FILE);
  const std::size_t row_length = NCOL >= 0 ? static_cast<std::size_t>(NCOL) + 1 : 0;
  const auto row = std::span(ROWBUF).first(row_length);
  for (int r = 0; r < NROW; ++r) {
    records::read(MATRIX_UNIT, row, records::AtEnd::Fail);
    for (std::size_t p = 0; p + 1 < row.size(); ++p) write_statement(GRID_UNIT, ROWBUF[p]);
  }
  records::close(MATRIX_UNIT);
  records::close(GRID_UNIT);
}

}  // namespace zolvek::calibration
