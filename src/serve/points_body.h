// The JSON body of POST /v1/points: {"lat":[..],"lon":[..][,"h":[..]]},
// arrays of numbers of the same length and no other field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zolvek::serve {

struct Points {
  std::vector<double> lat;
  std::vector<double> lon;
  std::vector<double> h;
  bool has_h = false;  // the body gave "h" (which may be empty with no points)
};

// Why a body is refused: the status (400, or 413 past `max_points`) and the
// message naming the field or the record, e.g. "lat[3] is not a number".
struct BodyError {
  int status;
  std::string message;
};

// The points of `body`, parsed strictly (RFC 8259: no NaN, no Infinity, no
// hex, no trailing commas).
std::variant<Points, BodyError> parse_points(std::string_view body, std::size_t max_points);

}  // namespace zolvek::serve
