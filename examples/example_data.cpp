// Writes synthetic example data for zolvek into a folder:
//   zolvek-example-data DIR                         ZOLVEK.dat and a few dozen sample queries
//   zolvek-example-data [--queries N [--seed S]] DIR ZOLVEK.dat and N random queries (8 decimals)
// (options from man/zolvek-example-data.usage). The surface is made up:
// smooth, values between 42 and 55 with gentle ripples.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/options.h"
#include "grid/grid.h"
#include "records/io/failure.h"
#include "tool/tool.h"
#include "usage.h"

namespace {

using namespace zolvek::tool;
using zolvek::grid::GRID_FILE;
const auto [NX, NY, LAT0, LON0, STEP, LATSTEP] = zolvek::grid::TOOL;

double surface(double lon, double lat) {
  return 48.5 + 5.0 * std::sin(0.35 * (lon + 10.0)) * std::cos(0.6 * (lat - 40.0)) +
         1.2 * std::sin(1.7 * lon + 0.4) * std::sin(2.3 * lat) +
         0.25 * std::sin(5.1 * lon + 3.7 * lat);
}

// Appends value with the given decimals and a line end.
void append_fixed(std::string& text, double value, int decimals, std::string_view end) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  text.append(buffer, result.ptr);
  text.append(end);
}

// The failure line of a file that cannot be written, its name escaped as in
// every report; exit status 1.
[[noreturn]] void cannot_write(const std::filesystem::path& path) {
  const std::string line =
      "zolvek-example-data: cannot write " + zolvek::records::escaped(path.string()) + "\n";
  std::fputs(line.c_str(), stderr);
  std::exit(1);
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    cannot_write(path);
  }
}

// One value per record, rows from south to north, west to east within a row.
void write_grid(const std::filesystem::path& dir) {
  std::string text;
  text.reserve(NX * NY * 10);
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      append_fixed(text, surface(LON0 + i * STEP, LAT0 + j * STEP), 4, "\r\n");
    }
  }
  write_file(dir / GRID_FILE, text);
}

// Inside points in several spellings, the window's edges, points outside it,
// and the reuse of earlier coordinates by null values, a slash and a split record.
constexpr const char* SAMPLE_QUERIES[] = {
    "40.5 -5.25",               // inside
    "41.0 0.0",                 //
    "42.123456 -3.5",           //
    "43.5,2.75",                // comma separator
    "41.75 , -8.125",           // comma with blanks around it
    "42.2\t-1.8",               // tab separator
    "4.2E1 -5.0D0",             // exponents
    "43 -9",                    // whole numbers
    "40.0 -10.0",               // south-west corner: inside
    "40.0 3.975",               // south-east, east edge as written: inside
    "43.974 -10.0",             // just south of the north edge: inside
    "43.975 0.0",               // north edge as written: outside
    "41.0 3.976",               // just east of the east edge: outside
    "39.99999999 -2.0",         // just south of the south edge: outside
    "35.0,0.0",                 // south of the window
    "45.0 -2.0",                // north of the window
    "42.0 -10.5",               // west of the window
    "42.0 5.0",                 // east of the window
    "100.0 0.0",                // latitude too wide for its field
    "41.5 -7.25",               //
    "40.5,,",                   // null value: the previous longitude (-7.25) again
    "/",                        // slash: both coordinates as before
    "42.5",                     // latitude alone; the longitude is on the next record
    "-1.25",                    //
    "",                         // blank records are passed over
    "43.25 1.125 extra text",   // the rest of a record is ignored
    "40.25 -9.75",              //
    "41.33333333 -4.66666667",  //
    "42.87654321 0.12345678",   //
    "43.9 3.9",                 //
};

void write_sample_queries(const std::filesystem::path& dir) {
  std::string text;
  for (const char* query : SAMPLE_QUERIES) {
    text += query;
    text += "\r\n";
  }
  write_file(dir / QUERY_FILE, text);
}

// N queries with 8 decimals, 98 % of them inside the window.
void write_random_queries(const std::filesystem::path& dir, std::uint64_t count,
                          std::uint64_t seed) {
  std::mt19937_64 random(seed);
  auto uniform = [&random](double low, double high) {
    return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
  };
  const double lat_max = LAT0 + (NY - 1) * STEP, lon_max = LON0 + (NX - 1) * STEP;
  std::FILE* file = std::fopen((dir / QUERY_FILE).c_str(), "wb");
  if (file == nullptr) {
    cannot_write(dir / QUERY_FILE);
  }
  std::string text;
  for (std::uint64_t n = 0; n < count; ++n) {
    bool inside = random() % 100 < 98;
    double lat = inside ? uniform(LAT0, lat_max) : uniform(35.0, 48.0);
    double lon = inside ? uniform(LON0, lon_max) : uniform(-15.0, 8.0);
    append_fixed(text, lat, 8, " ");
    append_fixed(text, lon, 8, "\n");
    if (text.size() > (1u << 20) || n + 1 == count) {
      if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::exit(1);
      text.clear();
    }
  }
  if (std::fclose(file) != 0) std::exit(1);
}

constexpr std::size_t QUERIES = zolvek::cli::option_index(zolvek::usage::OPTIONS, "queries");
constexpr std::size_t SEED = zolvek::cli::option_index(zolvek::usage::OPTIONS, "seed");
constexpr std::size_t HELP = zolvek::cli::option_index(zolvek::usage::OPTIONS, "help");
constexpr std::size_t VERSION = zolvek::cli::option_index(zolvek::usage::OPTIONS, "version");

// The whole number that an option gives, or a usage error.
std::uint64_t number_operand(const zolvek::cli::Arguments::Given& given) {
  const std::string_view text = given.operand;
  std::uint64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    zolvek::cli::usage_error(
        zolvek::usage::COMMAND,
        "option " + given.spelling + " must be a whole number, not \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  namespace cli = zolvek::cli;
  using zolvek::usage::COMMAND;
  const cli::Arguments arguments =
      cli::parse_arguments(COMMAND, zolvek::usage::OPTIONS, argc, argv);
  if (arguments.has(HELP)) return cli::print(COMMAND, zolvek::usage::HELP);
  if (arguments.has(VERSION)) return cli::print(COMMAND, cli::version_line());
  if (arguments.operands.empty()) cli::usage_error(COMMAND, "the folder DIR is missing");
  if (arguments.operands.size() > 1) {
    cli::usage_error(COMMAND, "unexpected argument \"" + std::string(arguments.operands[1]) + "\"");
  }
  if (arguments.operands[0].empty()) cli::usage_error(COMMAND, "the folder DIR is empty: \"\"");
  const auto* queries = arguments.last(QUERIES);
  const auto* seed = arguments.last(SEED);
  if (seed != nullptr && queries == nullptr) {
    cli::usage_error(COMMAND, "option " + seed->spelling +
                                  " goes with --queries: the sample queries are always the same");
  }
  const std::uint64_t count = queries != nullptr ? number_operand(*queries) : 0;
  const std::uint64_t seed_value = seed != nullptr ? number_operand(*seed) : 1;

  const std::filesystem::path dir = arguments.operands[0];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "zolvek-example-data: cannot make the folder %s: %s\n",
                 zolvek::records::escaped(dir.string()).c_str(), error.message().c_str());
    return 1;
  }
  write_grid(dir);
  if (queries != nullptr) {
    write_random_queries(dir, count, seed_value);
  } else {
    write_sample_queries(dir);
  }
  return 0;
}
