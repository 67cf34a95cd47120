// zolvek-export [options] OUTPUT.tif: the spline surface of a grid file,
// sampled on a lattice over the window, as a Geodetic TIFF grid.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "cli/distinct_files.h"
#include "cli/options.h"
#include "export/density.h"
#include "export/geotiff.h"
#include "export/options.h"
#include "export/output_file.h"
#include "grid/grid.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "usage.h"
#include "zolvek/zolvek.h"

namespace {

using namespace zolvek;
using namespace zolvek::export_grid;

// Check points per lattice cell and axis of the --verbose report.
constexpr int CHECKS_PER_AXIS = 3;

// The unit number of the output file in a failure report: the tool's
// output unit.
constexpr int OUTPUT_UNIT = 2;

// Without a precision, to_chars writes the fewest digits that read back as the same value. It adds
// no terminating null, so the string is built from the start of the buffer and the returned end.
std::string shortest(double value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// A separate overload keeps floats short: 0.1f gives "0.1" here, but widened to double it would
// give "0.10000000149011612".
std::string shortest(float value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The time of the file: SOURCE_DATE_EPOCH when set (reproducible builds), else now; UTC.
std::string date_time(std::optional<long long> source_date) {
  const std::time_t when =
      source_date ? static_cast<std::time_t>(*source_date) : std::time(nullptr);
  std::tm utc{};
  char text[32] = "";
  if (gmtime_r(&when, &utc) != nullptr) std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &utc);
  return text;
}

// The bounds of the lattice's lines.
Window extent_of(const Lattice& lattice) {
  return {static_cast<float>(lattice.lat.front()), static_cast<float>(lattice.lat.back()),
          static_cast<float>(lattice.lon.front()), static_cast<float>(lattice.lon.back())};
}

GridLabels labels_of(const Settings& settings, const Window& w,
                     std::optional<long long> source_date) {
  GridLabels labels;
  labels.kind = settings.kind;
  labels.crs_epsg = settings.crs_epsg;
  labels.target_crs_epsg = settings.target_crs_epsg;
  labels.image_description = "zolvek " + std::string(VERSION) +
                             ": the interpolating spline surface (order " +
                             std::to_string(settings.model.orders.longitude) + " x " +
                             std::to_string(settings.model.orders.latitude) + ") of " +
                             std::filesystem::path(settings.grid).filename().string() + ", " +
                             std::to_string(settings.subdivide) + " samples per grid cell";
  labels.copyright = settings.copyright;
  labels.date_time = date_time(source_date);
  labels.area_of_use = "latitude " + shortest(w.lat_min) + " to " + shortest(w.lat_max) +
                       ", longitude " + shortest(w.lon_min) + " to " + shortest(w.lon_max) +
                       " (degrees)";
  return labels;
}

// The printed spacing is the difference of the first two lines on each axis, so the lattice needs
// at least two of each; a subdivision of 1 or more provides them.
void report_lattice(const Settings& settings, const Lattice& lattice, const Surface& surface) {
  // The cost grows with the square of the subdivision: nine spline values per lattice cell come to
  // about 3.3 billion at --subdivide 64, which is why this runs only for --verbose.
  const Difference d = bilinear_difference(surface, lattice, CHECKS_PER_AXIS);
  std::printf(
      "zolvek-export: %zu rows x %zu columns, %d per grid cell, %s x %s degrees apart\n"
      "zolvek-export: bilinear reading against the spline at %d points per lattice cell: "
      "largest difference %.6f at %s, %s\n",
      lattice.lat.size(), lattice.lon.size(), settings.subdivide,
      shortest(lattice.lat[1] - lattice.lat[0]).c_str(),
      shortest(lattice.lon[1] - lattice.lon[0]).c_str(), CHECKS_PER_AXIS * CHECKS_PER_AXIS,
      d.largest, shortest(d.lat).c_str(), shortest(d.lon).c_str());
}

// The file that OUTPUT.tif names, links followed; one that no write may
// replace (a device, a FIFO, a socket, a folder) is refused with status 2.
std::string replaced_file(const std::string& output) {
  const OutputTarget target = output_target(output);
  if (!target.refused_kind.empty()) {
    records::stop_run(
        std::string(usage::COMMAND) + ": the output file " + records::absolute_path(output) +
            " is " + std::string(target.refused_kind) + ", not a regular file; nothing was written",
        records::USAGE_STATUS);
  }
  if (!target.reachable) records::fail(records::message::WRITE_ERROR, OUTPUT_UNIT, output);
  return target.path;
}

Surface load_or_fail(const std::string& grid_file, const LoadOptions& options) {
  try {
    return Surface::load(grid_file, options);
  } catch (const GridError& e) {
    // The tool's own failure line and status for its grid file.
    if (e.number() != 0) {
      records::fail(e.number(), grid::GRID_UNIT, e.file(),
                    records::reason_of(e.number(), e.message()));
    }
    // The model build gave up (never on the tool's geometry): its reports.
    records::stop_run(std::string(records::PROGRAM_TAG) + ": " + e.what(),
                      records::failure_status(records::message::READ_ERROR));
  }
}

Lattice sample_or_stop(const Surface& surface, const Settings& settings) {
  const int subdivide = settings.subdivide;
  try {
    if (!settings.region) return sample_subdivided(surface, subdivide);
    std::optional<Lattice> lattice = sample_region(surface, subdivide, *settings.region);
    if (!lattice) {
      const Window w = surface.window();
      records::stop_run(std::string(usage::COMMAND) +
                            ": the --region shares no grid cell with the grid window (latitude " +
                            shortest(w.lat_min) + " to " + shortest(w.lat_max) + ", longitude " +
                            shortest(w.lon_min) + " to " + shortest(w.lon_max) + ")",
                        2);
    }
    return std::move(*lattice);
  } catch (const std::bad_alloc&) {
    records::stop_at_limit("not enough memory for the lattice of --subdivide " +
                           std::to_string(subdivide));
  }
}

}  // namespace

int main(int argc, char** argv) {
  records::Context context;  // this run's units, its end and its reports
  const records::Bound bound(context);
  const auto [print, settings] =
      parse_command_line(argc, argv, {.geographic_2d = is_geographic_2d, .vertical = is_vertical});
  if (!print.empty()) return cli::print(usage::COMMAND, print);
  const auto source_date = source_date_epoch(std::getenv("SOURCE_DATE_EPOCH"));
  // The grid must survive an OUTPUT that is its name, or a link to it.
  const std::string_view reads[] = {settings.grid};
  const std::string_view writes[] = {settings.output};
  cli::refuse_same_files(usage::COMMAND, reads, writes);
  const std::string replaced = replaced_file(settings.output);
  const Surface surface = load_or_fail(settings.grid, settings.model);
  const Lattice lattice = sample_or_stop(surface, settings);
  if (settings.verbose) report_lattice(settings, lattice, surface);
  if (!write_geotiff(replaced, lattice,
                     labels_of(settings, settings.region ? extent_of(lattice) : surface.window(),
                               source_date))) {
    records::fail(records::message::WRITE_ERROR, OUTPUT_UNIT, settings.output);
  }
  if (settings.verbose) std::printf("zolvek-export: wrote %s\n", settings.output.c_str());
  if (std::fflush(stdout) != 0) return 1;
  return 0;
}
