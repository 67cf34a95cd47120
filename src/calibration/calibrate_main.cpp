// zolvek-calibrate [-g FILE] [--geometry G] [--band N] OBSFILE TOL KXMAX
// KYMAX: loads the grid (ZOLVEK.dat with the tool's geometry, or any grid
// file that zolvek -g takes), loads the observations of OBSFILE inside its
// window, then chooses the spline orders and screens the observations.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calibration/arguments.h"
#include "calibration/calibration.h"
#include "cli/distinct_files.h"
#include "cli/options.h"
#include "cli/threads.h"
#include "grid/grid.h"
#include "loading/loading.h"
#include "loading/raster.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "usage.h"

namespace {

using namespace zolvek;
using zolvek::usage::COMMAND;
constexpr std::string_view SYNOPSIS = "OBSFILE TOL KXMAX KYMAX";
constexpr std::size_t OPERANDS = 4;

// The grid options that come before the operands, each with its value, taken
// while more than the operands remain (so that an OBSFILE named -g is still
// one); returns how many arguments they took.
int take_grid_options(int argc, char** argv, loading::Source& source) {
  int at = 1;
  while (static_cast<std::size_t>(argc - at) > OPERANDS) {
    const std::string_view option = argv[at], value = argv[at + 1];
    if (option == "-g" || option == "--grid") {
      if (value.empty()) calibration::usage_error(COMMAND, SYNOPSIS, "the grid file name is empty");
      source.file = value;
    } else if (option == "--geometry") {
      auto geometry = loading::parse_geometry(value);
      if (const auto* problem = std::get_if<std::string>(&geometry)) {
        calibration::usage_error(COMMAND, SYNOPSIS, "--geometry: " + *problem);
      }
      source.geometry = std::get<grid::Geometry>(geometry);
    } else if (option == "--band") {
      source.band = static_cast<int>(cli::whole_number(value, 1, 1 << 20));
      if (source.band == 0) {
        calibration::usage_error(COMMAND, SYNOPSIS, "--band must be a whole number from 1");
      }
    } else {
      break;
    }
    at += 2;
  }
  return at - 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolvek;
  records::Context context;  // this run's units, its end and its reports
  const records::Bound bound(context);
  if (auto status = cli::answer_help_or_version(COMMAND, usage::HELP, argc, argv)) return *status;
  using calibration::usage_error;
  loading::Source source;
  const int taken = take_grid_options(argc, argv, source);
  const auto args =
      calibration::command_arguments(COMMAND, SYNOPSIS, argc - taken, argv + taken, OPERANDS);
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
  const std::string_view reads[] = {source.file, calibration::trimmed(*FNAME)};
  constexpr std::string_view writes[] = {calibration::REJECTED_FILE, calibration::ACCEPTED_FILE};
  cli::refuse_same_files(COMMAND, reads, writes);

  // Every order up to the largest is fitted: the grid needs as many nodes.
  source.orders = {KXMAX, KYMAX};
  const auto grid = loading::load_grid(source).grid;
  int NOBS = 0;
  int IFLAG = 0;
  calibration::DATA(grid->geometry, *FNAME, NOBS, IFLAG);
  calibration::ERROR2D(grid, NOBS, *TOL, IFLAG, KXMAX, KYMAX, threads);
  records::end_run(0);
}
