// zolvek-matrix NCOL NROW: converts NROW rows of NCOL + 1 numbers in
// matrix.dat into grid.dat, one value per record.
#include <string>
#include <string_view>
#include <vector>

#include "calibration/arguments.h"
#include "calibration/calibration.h"
#include "cli/distinct_files.h"
#include "cli/options.h"
#include "records/failure.h"

namespace {

constexpr std::string_view COMMAND = "zolvek-matrix";
constexpr std::string_view SYNOPSIS = "NCOL NROW";
constexpr std::string_view HELP =
    "Usage: zolvek-matrix NCOL NROW\n"
    "       zolvek-matrix --help | --version\n"
    "\n"
    "Reads NROW rows of NCOL + 1 numbers from matrix.dat in the working\n"
    "directory and writes the first NCOL numbers of each row to grid.dat, one\n"
    "value per line: with NCOL 560 and NROW 160, a grid file for zolvek.\n"
    "\n"
    "Files:  matrix.dat  the rows of numbers\n"
    "        grid.dat    the values, one per line\n"
    "\n"
    "Exit status 0 on success, 2 for bad arguments; failures are reported on\n"
    "standard error.\n"
    "The manual: man zolvek-matrix\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zolvek;
  // Help and version are answered before the operands are examined, since `--help` alone does not
  // supply the two that the next lines use.
  if (auto status = cli::answer_help_or_version(COMMAND, HELP, argc, argv)) return *status;
  const auto args = calibration::command_arguments(COMMAND, SYNOPSIS, argc, argv, 2);
  // For `560 160`, NCOL is 560 and NROW 160: each row read holds 561 numbers, and 560 x 160 =
  // 89600 values go out.
  const int NCOL = calibration::integer_argument(COMMAND, SYNOPSIS, "NCOL", args[0]);
  const int NROW = calibration::integer_argument(COMMAND, SYNOPSIS, "NROW", args[1]);
  constexpr std::string_view reads[] = {calibration::MATRIX_FILE};
  constexpr std::string_view writes[] = {calibration::GRID_FILE};
  // Has to come before MATRIX: with grid.dat a link to matrix.dat, the run ends here with status 2
  // while the rows are still whole. A grid.dat that does not exist yet passes.
  cli::refuse_same_files(COMMAND, reads, writes);
  calibration::MATRIX(NCOL, NROW);
  records::end_run(0);
}
