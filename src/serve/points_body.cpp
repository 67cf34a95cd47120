#include "serve/points_body.h"

#include <simdjson.h>

#include <array>

namespace zolvek::serve {
namespace {

constexpr int BAD_REQUEST = 400;
constexpr int TOO_LARGE = 413;

// The fields of the body, where each goes and whether it must be given.
struct Field {
  std::string_view name;
  std::vector<double> Points::*into;
  bool required;
};
// lat first (the others' lengths are checked against it), h last.
constexpr std::array FIELDS{Field{"lat", &Points::lat, true}, Field{"lon", &Points::lon, true},
                            Field{"h", &Points::h, false}};

BodyError bad(std::string message) {
  return {BAD_REQUEST, std::move(message)};
}

// The numbers of one array field into `out`, or the error naming it.
std::optional<BodyError> take_array(std::string_view name, simdjson::dom::element value,
                                    std::size_t max_points, std::vector<double>& out) {
  simdjson::dom::array array;
  if (value.get_array().get(array) != simdjson::SUCCESS) {
    return bad("field " + std::string(name) + " is not an array of numbers");
  }
  if (array.size() > max_points) {
    return BodyError{TOO_LARGE, "field " + std::string(name) + " holds " +
                                    std::to_string(array.size()) + " points, more than the " +
                                    std::to_string(max_points) + " of --max-points"};
  }
  out.reserve(array.size());
  for (simdjson::dom::element item : array) {
    double number = 0;
    if (item.get_double().get(number) != simdjson::SUCCESS) {
      return bad(std::string(name) + "[" + std::to_string(out.size()) + "] is not a number");
    }
    out.push_back(number);
  }
  return std::nullopt;
}

}  // namespace

std::variant<Points, BodyError> parse_points(std::string_view body, std::size_t max_points) {
  // One parser per worker thread: its buffers grow to the largest body seen
  // (bounded by --max-body) and are reused.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (const auto error = parser.parse(body.data(), body.size()).get(root)) {
    return bad(std::string("the body is not JSON: ") + simdjson::error_message(error));
  }
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) {
    return bad("the body is not a JSON object");
  }
  Points points;
  std::array<bool, FIELDS.size()> seen{};
  for (const auto [key, value] : object) {
    std::size_t k = 0;
    while (k < FIELDS.size() && FIELDS[k].name != key) ++k;
    if (k == FIELDS.size()) return bad("unknown field \"" + std::string(key) + "\"");
    if (seen[k]) return bad("field " + std::string(key) + " is given twice");
    seen[k] = true;
    if (auto error = take_array(key, value, max_points, points.*FIELDS[k].into)) return *error;
  }
  for (std::size_t k = 0; k < FIELDS.size(); ++k) {
    if (FIELDS[k].required && !seen[k]) {
      return bad("field " + std::string(FIELDS[k].name) + " is missing");
    }
  }
  points.has_h = seen.back();
  for (std::size_t k = 1; k < FIELDS.size(); ++k) {
    const std::vector<double>& values = points.*FIELDS[k].into;
    if (seen[k] && values.size() != points.lat.size()) {
      return bad("fields lat and " + std::string(FIELDS[k].name) + " differ in length: " +
                 std::to_string(points.lat.size()) + " and " + std::to_string(values.size()));
    }
  }
  return points;
}

}  // namespace zolvek::serve
