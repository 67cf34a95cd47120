// Model files through the models library.
#include <cstddef>
#include <filesystem>
#include <string>

#include "grid/raster.h"
#include "loading/raster.h"
#include "models/models.h"
#include "records/io/failure.h"

namespace zolvek::loading {
namespace {

// The message number each refusal of a model file ends the run with: "open
// failure" for a file that does not open as a grid at all, "input
// conversion error" for a grid that cannot be taken as a regular grid of
// latitudes and longitudes with finite values.
int failure_number(models::ModelError::Reason reason) {
  using Reason = models::ModelError::Reason;
  namespace message = records::message;
  switch (reason) {
    case Reason::cannot_open:
    case Reason::not_a_grid:
      return message::OPEN_FAILURE;
    case Reason::projected:
    case Reason::several_bands:
    case Reason::no_such_band:
    case Reason::uneven_spacing:
    case Reason::infinite_value:
      break;
  }
  return message::CONVERSION_ERROR;
}

// What is wrong, without the file's name that what() begins with (the
// failure line names the file at its end).
std::string reason_of(const models::ModelError& error, std::string_view file) {
  std::string_view what = error.what();
  const std::string prefix = std::string(file) + ": ";
  if (what.starts_with(prefix)) what.remove_prefix(prefix.size());
  return std::string(what);
}

grid::Geometry geometry_of(const models::Geometry& g) {
  return {g.columns, g.rows, g.lat0, g.lon0, g.dlon, g.dlat};
}

// Only a regular file is looked into: a FIFO or a device would lose the
// bytes looked at, so it goes to the text reader as it always did.
bool is_model_file(std::string_view file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) && !models::is_text_grid(file);
}

}  // namespace

std::optional<grid::Grid> read_model_grid(std::string_view file, int band) {
  if (!is_model_file(file)) return std::nullopt;
  try {
    return grid::grid_of(models::read_model(file, {band}));
  } catch (const models::ModelError& error) {
    records::fail(failure_number(error.reason()), grid::GRID_UNIT, file, reason_of(error, file));
  }
}

std::variant<grid::Geometry, std::string> parse_geometry(std::string_view text) {
  auto parsed = models::parse_geometry(text);
  if (const auto* message = std::get_if<std::string>(&parsed)) return *message;
  return geometry_of(std::get<models::Geometry>(parsed));
}

}  // namespace zolvek::loading
