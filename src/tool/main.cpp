// The zolvek executable: the query run, then every unit closed, exit status 0.
// It takes no arguments but --help and --version, each alone.
#include <string>
#include <string_view>

#include "cli/distinct_files.h"
#include "cli/options.h"
#include "grid/grid.h"
#include "records/failure.h"
#include "records/units.h"
#include "tool/tool.h"

namespace {

constexpr std::string_view COMMAND = "zolvek";

// The file names are plain text here, not taken from GRID_FILE, QUERY_FILE and ANSWER_FILE as in
// main, so a change to those constants must be repeated by hand.
constexpr std::string_view HELP =
    "Usage: zolvek\n"
    "       zolvek --help | --version\n"
    "\n"
    "Answers point queries on a gridded surface. In the working directory it\n"
    "reads the grid ZOLVEK.dat (560 x 160 values from 40 N, 10 W, 0.025 degrees\n"
    "apart), fits an interpolating spline surface through it, and writes one\n"
    "answer to Output.dat for each latitude, longitude pair of Input.dat.\n"
    "Points outside the grid window are answered with ******.\n"
    "\n"
    "Files:  ZOLVEK.dat  the grid, one value per line, rows from south to north\n"
    "        Input.dat   the queries: latitude, then longitude, in degrees\n"
    "        Output.dat  the answers: latitude, longitude, value\n"
    "\n"
    "Exit status 0 on success; failures are reported on standard error.\n"
    "The manual: man zolvek\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zolvek;
  // Tests whether a status is present, not its value, so a status of 0 ends the run here too.
  if (auto status = cli::answer_help_or_version(COMMAND, HELP, argc, argv)) return *status;
  // Only the first argument is named: "zolvek a b" complains of "a".
  if (argc > 1) {
    records::stop_run(std::string(COMMAND) + ": unexpected argument \"" + argv[1] +
                          "\"; zolvek takes no arguments (see zolvek --help)",
                      records::USAGE_STATUS);
  }
  constexpr std::string_view reads[] = {grid::GRID_FILE, tool::QUERY_FILE};
  constexpr std::string_view writes[] = {tool::ANSWER_FILE};
  // Must come before MAIN: if the answer file were also the grid or the query file, writing
  // answers would overwrite input.
  cli::refuse_same_files(COMMAND, reads, writes);
  tool::MAIN();
  // Stays ahead of the return, so that status 0 is given only once close_all has come back.
  records::close_all();
  return 0;
}
