// The server's API on arbitrary requests: the input's first byte picks the
// method and the content type, the rest up to the first NUL is the target,
// the rest after it the body. Every answer has a status of the API's list
// and is a JSON object (an error one but for 200) or, for a CSV body
// answered, CSV with the layout's header; a point's value is the surface's.
#include <simdjson.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "grid/grid.h"
#include "serve/api.h"
#include "spline/model.h"

namespace {

using namespace zolvek;

spline::Model model(double base) {
  std::vector<double> values(grid::TOOL.nodes());
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = base + std::sin(0.01 * k);
  return spline::INTERPOL_2D(
      std::make_shared<const grid::Grid>(grid::grid_of(grid::TOOL, std::move(values))), grid::KX,
      grid::KY);
}

const serve::ModelSurface& surface() {
  static const serve::ModelSurface made(model(40.0));
  return made;
}

// The model "m" with a σ model beside it.
const serve::Api& api() {
  static const serve::Api served(
      [] {
        std::vector<serve::Model> models;
        models.push_back({"m", "grid.dat", surface(), serve::ModelSurface(model(2.0))});
        return models;
      }(),
      64);
  return served;
}

constexpr std::string_view METHODS[] = {"GET", "POST", "PUT", "DELETE"};
constexpr std::string_view TYPES[] = {"", "application/json", "text/csv", "text/plain"};
constexpr int STATUSES[] = {200, 400, 404, 405, 413};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nul = input.find('\0');
  const std::string_view target = input.substr(0, nul);
  const std::string_view body = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  const serve::Reply reply = api().answer({.method = METHODS[data[0] & 3],
                                           .target = target,
                                           .content_type = TYPES[(data[0] >> 2) & 3],
                                           .body = body});
  bool known = false;
  for (const int status : STATUSES) known = known || status == reply.status;
  fuzz::expect(known, "a status outside the API's list");
  if (reply.content_type == "text/csv") {
    fuzz::expect(reply.status == 200 && reply.body.starts_with("lat,lon,value"),
                 "a CSV answer that is not one");
    return 0;
  }
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  fuzz::expect(parser.parse(reply.body).get_object().get(object) == simdjson::SUCCESS,
               "an answer that is not a JSON object");
  if (reply.status != 200) {
    std::string_view message;
    fuzz::expect(object["error"].get_string().get(message) == simdjson::SUCCESS,
                 "an error without its message");
    fuzz::expect(reply.status != 405 || !reply.allow.empty(), "a 405 without Allow");
    return 0;
  }
  // A point's answer: its value is the surface's at the coordinates it gives back.
  double lat = 0;
  double lon = 0;
  if (object["lat"].get_double().get(lat) == simdjson::SUCCESS &&
      object["lon"].get_double().get(lon) == simdjson::SUCCESS) {
    const std::optional<float> value = surface().value(lat, lon);
    double given = 0;
    const bool has_value = object["value"].get_double().get(given) == simdjson::SUCCESS;
    fuzz::expect(has_value == value.has_value(), "a value where the surface has none, or none");
    fuzz::expect(!has_value || static_cast<float>(given) == *value, "a value not the surface's");
  }
  return 0;
}
