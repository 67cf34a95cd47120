// DATA: the observation loader.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "calibration/calibration.h"
#include "calibration/statement.h"
#include "grid/grid.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

constexpr int OBSERVATION_UNIT = 1;

// Longitude, latitude and value of the last observation read, kept from one
// read and one call to the next: a number that a read does not receive stays.
std::array<float, 3> observation{};

}  // namespace

// The result points into FNAME, which must outlive it. Blanks inside the name stay, and an
// all-blank array gives an empty name.
std::string_view trimmed(const FileName& FNAME) {
  std::string_view name(FNAME.data(), FNAME.size());
  std::size_t end = name.find_last_not_of(' ');
  return name.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

std::optional<FileName> padded_file_name(std::string_view name) {
  // A name of exactly 100 characters still fits, with no padding and no terminator after it.
  if (name.size() > FNAME_LENGTH) return std::nullopt;
  FileName padded;
  padded.fill(' ');
  name.copy(padded.data(), name.size());
  return padded;
}

void DATA(int NX, int NY, double LAT0, double LON0, double STEP, const FileName& FNAME, int& NOBS,
          int& IFLAG) {
  DATA(grid::geometry(NX, NY, LAT0, LON0, STEP), FNAME, NOBS, IFLAG);
}

// Reads until the read reports something other than Done, sorting each observation into the
// storage or the rejected file, then sets NOBS and IFLAG and prints the summary.
void DATA(const grid::Geometry& geometry, const FileName& FNAME, int& NOBS, int& IFLAG) {
  std::string_view name = trimmed(FNAME);
  records::open_input(OBSERVATION_UNIT, name);
  records::open_output(REJECTED_UNIT, REJECTED_FILE);

  const grid::Window window = grid::window(geometry);
  auto& store = storage::DATAXYZ;
  std::int64_t read_count = 0;
  int kept = 0;
  while (records::read(OBSERVATION_UNIT, observation, records::AtEnd::Report) ==
         records::ReadResult::Done) {
    // Counts rejected observations too, as IFLAG and the report need the total.
    ++read_count;
    // A copy, so the kept observation stays as read for the next read to build on.
    auto [lon, lat, value] = observation;
    if (!grid::takes_observation(window, lon, lat)) {
      write_statement(REJECTED_UNIT, lon, lat, value);
      continue;
    }
    // Tested before storing, and only for observations inside the window: exactly MAX_OBSERVATIONS
    // of them fit, the next one stops the run, and rejected ones take no room.
    if (kept == MAX_OBSERVATIONS) {
      records::stop_at_limit("more than " + std::to_string(MAX_OBSERVATIONS) +
                             " observations lie inside the data window, file " +
                             records::absolute_path(name));
    }
    store.OBSLON[kept] = lon;
    store.OBSLAT[kept] = lat;
    store.OBSVAL[kept] = value;
    ++kept;
  }
  NOBS = kept;
  // ERROR2D uses units 1 and 2 again for its own files, and reads back the rejected file written
  // here, so both are closed first.
  records::close(OBSERVATION_UNIT);
  records::close(REJECTED_UNIT);
  // With 10 read and 8 kept IFLAG is 1; an empty file gives 0, as nothing was rejected.
  IFLAG = kept != read_count ? 1 : 0;

  write_statement(records::STDOUT_UNIT, " ");
  write_statement(records::STDOUT_UNIT,
                  "Data points in file =", static_cast<std::int32_t>(read_count));
  write_statement(records::STDOUT_UNIT, " ");
  write_statement(records::STDOUT_UNIT, "Data window (lat. N):", window.lat_min, window.lat_max);
  write_statement(records::STDOUT_UNIT, "Data window (long. E):", window.lon_min, window.lon_max);
  write_statement(records::STDOUT_UNIT, " ");
  write_statement(records::STDOUT_UNIT, "... data points in this window =", NOBS);
}

}  // namespace zolvek::calibration
