/*
 * Turns argv into a filled Settings, and the SOURCE_DATE_EPOCH text into a number of seconds,
 * before any grid is opened. parse_command_line has the cli library split the arguments, answers a
 * lone help or version request, then passes each option through take, which writes one value into
 * the settings. The small parsers return nothing for bad text and leave the wording to their
 * callers, whose error calls end the run. Code after such a call therefore relies on a valid
 * value. CRS codes are judged through the callbacks in CrsKinds, which keeps GDAL out of this
 * code.
 */
#include "export/options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "cli/arguments.h"
#include "cli/options.h"
#include "loading/loading.h"
#include "loading/raster.h"
#include "records/io/failure.h"
#include "usage.h"

namespace zolvek::export_grid {
namespace {

using cli::option_index;
using usage::COMMAND;
using usage::OPTIONS;

// These indices must be compile-time constants, because take uses them as case labels.
constexpr std::size_t GRID = option_index(OPTIONS, "grid");
constexpr std::size_t ORDERS = option_index(OPTIONS, "orders");
constexpr std::size_t BAND = option_index(OPTIONS, "band");
constexpr std::size_t GEOMETRY = option_index(OPTIONS, "geometry");
constexpr std::size_t SUBDIVIDE = option_index(OPTIONS, "subdivide");
constexpr std::size_t REGION = option_index(OPTIONS, "region");
constexpr std::size_t DESCRIPTION = option_index(OPTIONS, "description");
constexpr std::size_t COPYRIGHT = option_index(OPTIONS, "copyright");
constexpr std::size_t CRS = option_index(OPTIONS, "crs");
constexpr std::size_t TARGET_CRS = option_index(OPTIONS, "target-crs");
constexpr std::size_t VERBOSE = option_index(OPTIONS, "verbose");
constexpr std::size_t HELP = option_index(OPTIONS, "help");
constexpr std::size_t VERSION = option_index(OPTIONS, "version");

// The noreturn mark lets callers dereference a parsed value right after their check, with no else
// branch.
[[noreturn]] void usage_error(const std::string& problem) {
  cli::usage_error(COMMAND, problem);
}

// The whole text must be a decimal int: "2x", " 2", "+2" and a number too large for int all give
// nothing. "-3" gives -3, so callers test their own lower bound.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// The n of "EPSG:n", a positive whole number.
std::optional<int> epsg_code(std::string_view value) {
  constexpr std::string_view PREFIX = "EPSG:";
  if (!value.starts_with(PREFIX)) return std::nullopt;
  const auto code = whole_number(value.substr(PREFIX.size()));
  // Zero is refused here because target_crs_epsg keeps 0 for "no target CRS". The prefix is
  // case-sensitive: "epsg:4326" gives nothing.
  return code && *code > 0 ? code : std::nullopt;
}

// SOUTH,NORTH,WEST,EAST: four finite numbers, south below north, west
// below east, the latitudes within -90 to 90 and the longitudes at most 360
// degrees apart.
std::optional<Region> region_of(std::string_view text) {
  double bounds[4];
  // Each turn parses the text up to the next comma, then cuts that field and its comma off the
  // front.
  for (double& bound : bounds) {
    const std::size_t comma = text.find(',');
    const std::string_view field = text.substr(0, comma);
    const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), bound);
    // from_chars also accepts "inf" and "nan", hence the separate test for finite values.
    if (field.empty() || error != std::errc{} || stop != field.data() + field.size() ||
        !std::isfinite(bound)) {
      return std::nullopt;
    }
    // A comma must be missing on the fourth field and on no other: "50,52,4" fails at its third
    // field, "50,52,4,7,9" at its fourth.
    if ((comma == std::string_view::npos) != (&bound == &bounds[3])) return std::nullopt;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  const Region region{bounds[0], bounds[1], bounds[2], bounds[3]};
  // Longitudes have no range of their own, only a span. A region across the 180th meridian is
  // written 170 to 190, since 170 to -170 fails west below east; -180 to 180 spans exactly 360 and
  // passes.
  if (!(region.south < region.north && region.west < region.east) || region.south < -90.0 ||
      region.north > 90.0 || region.east - region.west > 360.0) {
    return std::nullopt;
  }
  return region;
}

// Matches the exact text and returns the whole pair, so description and type cannot get out of
// step.
std::optional<GridKind> kind_named(std::string_view description) {
  for (const GridKind& kind : {GEOID_UNDULATION, VERTICAL_OFFSET}) {
    if (kind.description == description) return kind;
  }
  return std::nullopt;
}

std::string in_quotes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + 2);
  return shown.append(1, '"').append(text).append(1, '"');
}

// One option of the command line into the settings; a bad value ends the run.
void take(Settings& settings, const cli::Arguments::Given& given, const CrsKinds& crs_kinds) {
  const std::string& name = given.spelling;
  const std::string_view value = given.operand;
  switch (given.index) {
    case GRID:
      if (value.empty()) usage_error("the grid file name is empty");
      settings.grid = value;
      return;
    case ORDERS: {
      const auto orders = loading::parse_orders(value);
      // The variant holds either a problem text or the parsed orders. Since usage_error does not
      // return, the std::get below finds the orders.
      if (const auto* problem = std::get_if<std::string>(&orders))
        usage_error(name + ": " + *problem);
      const auto& k = std::get<loading::Orders>(orders);
      settings.model.orders = {k.KX, k.KY};
      return;
    }
    case BAND: {
      const auto n = whole_number(value);
      // Only the lower limit is checked, as the number of bands in the file is not known yet.
      if (!n || *n < 1) usage_error(name + " takes a whole number from 1, not " + in_quotes(value));
      settings.model.band = *n;
      return;
    }
    case GEOMETRY: {
      const auto geometry = loading::parse_geometry(value);
      if (const auto* problem = std::get_if<std::string>(&geometry)) {
        usage_error(name + ": " + *problem);
      }
      const auto& g = std::get<grid::Geometry>(geometry);
      // The initialiser is positional: columns before rows, but LAT0 before LON0 and YSTEP before
      // XSTEP.
      settings.model.geometry = Geometry{g.columns(), g.rows(), g.LAT0, g.LON0, g.YSTEP, g.XSTEP};
      return;
    }
    case SUBDIVIDE: {
      const auto n = whole_number(value);
      if (!n || *n < 1 || *n > MAX_SUBDIVIDE) {
        usage_error(name + " takes a whole number from 1 to " + std::to_string(MAX_SUBDIVIDE) +
                    ", not " + in_quotes(value));
      }
      settings.subdivide = *n;
      return;
    }
    case REGION: {
      const auto region = region_of(value);
      if (!region) {
        usage_error(name +
                    " takes SOUTH,NORTH,WEST,EAST in degrees, south below north and west "
                    "below east, not " +
                    in_quotes(value));
      }
      // Whether the region meets the grid window is found out later, by sample_region, once the
      // grid is loaded.
      settings.region = *region;
      return;
    }
    case DESCRIPTION: {
      const auto kind = kind_named(value);
      if (!kind) {
        usage_error(name + " takes " + in_quotes(GEOID_UNDULATION.description) + " or " +
                    in_quotes(VERTICAL_OFFSET.description) + ", not " + in_quotes(value));
      }
      settings.kind = *kind;
      return;
    }
    case COPYRIGHT:
      settings.copyright = value;
      return;
    case CRS: {
      const auto code = epsg_code(value);
      // The CRS database is asked only about a well-formed positive code.
      if (!code || !crs_kinds.geographic_2d(*code)) {
        usage_error(name + " takes EPSG:n, the code of a geographic 2D CRS, not " +
                    in_quotes(value));
      }
      settings.crs_epsg = *code;
      return;
    }
    case TARGET_CRS: {
      const auto code = epsg_code(value);
      if (!code || !crs_kinds.vertical(*code)) {
        usage_error(name + " takes EPSG:n, the code of a vertical CRS, not " + in_quotes(value));
      }
      settings.target_crs_epsg = *code;
      return;
    }
    case VERBOSE:
      settings.verbose = true;
      return;
    default:  // -h, --help and --version, which go alone
      usage_error(in_quotes(name) + " goes alone");
  }
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, const CrsKinds& crs_kinds) {
  const cli::Arguments arguments = cli::parse_arguments(COMMAND, OPTIONS, argc, argv);
  // argc counts the program name, so 2 means a single argument. "--help --help" is not alone and
  // ends in take's default case.
  const bool alone = argc == 2 && arguments.given.size() == 1;
  // Returning here lets help work without an OUTPUT. usage::HELP is the text, HELP the option's
  // index.
  if (alone && arguments.has(HELP)) return {.print = usage::HELP, .settings = {}};
  if (alone && arguments.has(VERSION)) return {.print = cli::version_line(), .settings = {}};
  // Each value is checked in the order given; a later one replaces an earlier.
  CommandLine line;
  for (const auto& given : arguments.given) take(line.settings, given, crs_kinds);
  const auto& operands = arguments.operands;
  // Counted after the options, so a bad option value is reported before a missing OUTPUT.
  if (operands.size() != 1) {
    usage_error(operands.empty()
                    ? "no OUTPUT.tif given"
                    : std::to_string(operands.size()) + " output files given, one expected");
  }
  line.settings.output = operands.front();
  return line;
}

std::optional<long long> source_date_epoch(const char* setting) {
  // The null test must come before the string_view below, which may not be built from a null
  // pointer.
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  long long seconds = 0;
  const std::string_view text(setting);
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, seconds);
  // A number too large for long long sets the error, so it is refused like malformed text.
  // 253402300799 passes; one second more would need a five-digit year.
  if (error != std::errc{} || stop != end || seconds < 0 || seconds > LAST_DATE_TIME) {
    records::stop_run(
        std::string(COMMAND) + ": SOURCE_DATE_EPOCH must be a whole number of seconds from 0 to " +
            std::to_string(LAST_DATE_TIME) + " (9999-12-31 23:59:59 UTC), not " + in_quotes(text),
        records::USAGE_STATUS);
  }
  return seconds;
}

}  // namespace zolvek::export_grid
