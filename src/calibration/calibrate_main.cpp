// zolvek-calibrate OBSFILE TOL KXMAX KYMAX: loads the grid ZOLVEK.dat with the
// tool's geometry, loads the observations of OBSFILE inside its window, then
// chooses the spline orders and screens the observations.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/arguments.h"
#include "calibration/calibration.h"
#include "cli/distinct_files.h"
#include "cli/options.h"
#include "cli/threads.h"
#include "grid/grid.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "usage.h"

namespace {

using zolvek::usage::COMMAND;
constexpr std::string_view SYNOPSIS = "OBSFILE TOL KXMAX KYMAX";
}  // namespace

int main(int argc, char** argv) {
  using namespace zolvek;
  records::Context context;  // this run's units, its end and its reports
  const records::Bound bound(context);
  if (auto status = cli::answer_help_or_version(COMMAND, usage::HELP, argc, argv)) return *status;
  using calibration::usage_error;
  const auto args = calibration::command_arguments(COMMAND, SYNOPSIS, argc, argv, 4);
  const auto FNAME = calibration::padded_file_name(args[0]);
  if (!FNAME) {
    usage_error(
        COMMAND, SYNOPSIS,
        "OBSFILE is longer than " + std::to_string(calibration::FNAME_LENGTH) + " characters");
  }
  const auto TOL = calibration::parse_single(args[1]);
  if (!TOL) {
    usage_error(COMMAND, SYNOPSIS,
                "TOL is not a single-precision number: \"" + std::string(args[1]) + "\"");
  }
  const int KXMAX = calibration::integer_argument(COMMAND, SYNOPSIS, "KXMAX", args[2]);
  const int KYMAX = calibration::integer_argument(COMMAND, SYNOPSIS, "KYMAX", args[3]);
  // Refused before any file is touched rather than after the loading.
  calibration::check_order_limits(KXMAX, KYMAX);
  const int threads = cli::thread_count();
  const std::string_view reads[] = {grid::GRID_FILE, calibration::trimmed(*FNAME)};
  constexpr std::string_view writes[] = {calibration::REJECTED_FILE, calibration::ACCEPTED_FILE};
  cli::refuse_same_files(COMMAND, reads, writes);

  const grid::Geometry& g = grid::TOOL;
  const auto grid =
      std::make_shared<const grid::Grid>(grid::INICIO(g.NX, g.NY, g.LAT0, g.LON0, g.XSTEP));
  int NOBS = 0;
  int IFLAG = 0;
  calibration::DATA(g.NX, g.NY, g.LAT0, g.LON0, g.XSTEP, *FNAME, NOBS, IFLAG);
  calibration::ERROR2D(grid, NOBS, *TOL, IFLAG, KXMAX, KYMAX, threads);
  records::end_run(0);
}
