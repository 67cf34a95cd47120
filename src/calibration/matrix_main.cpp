// zolvek-matrix NCOL NROW: converts NROW rows of NCOL + 1 numbers in
// matrix.dat into grid.dat, one value per record.
#include <string>
#include <string_view>
#include <vector>

#include "calibration/arguments.h"
#include "calibration/calibration.h"
#include "cli/distinct_files.h"
#include "cli/options.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "usage.h"

namespace {

using zolvek::usage::COMMAND;
constexpr std::string_view SYNOPSIS = "NCOL NROW";
}  // namespace

int main(int argc, char** argv) {
  using namespace zolvek;
  records::Context context;  // this run's units, its end and its reports
  const records::Bound bound(context);
  if (auto status = cli::answer_help_or_version(COMMAND, usage::HELP, argc, argv)) return *status;
  const auto args = calibration::command_arguments(COMMAND, SYNOPSIS, argc, argv, 2);
  const int NCOL = calibration::integer_argument(COMMAND, SYNOPSIS, "NCOL", args[0]);
  const int NROW = calibration::integer_argument(COMMAND, SYNOPSIS, "NROW", args[1]);
  constexpr std::string_view reads[] = {calibration::MATRIX_FILE};
  constexpr std::string_view writes[] = {calibration::GRID_FILE};
  cli::refuse_same_files(COMMAND, reads, writes);
  calibration::MATRIX(NCOL, NROW);
  records::end_run(0);
}
