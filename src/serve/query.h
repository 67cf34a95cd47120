// A request target's query, application/x-www-form-urlencoded: NAME=VALUE
// pairs between '&', '+' a blank, %XX a byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvek::serve {

struct Parameter {
  std::string name;
  std::string value;
};

// The pairs of `query` in their order (a pair without '=' has an empty
// value; empty pairs are passed over), or nothing when a '%' is not
// followed by two hex digits.
std::optional<std::vector<Parameter>> parse_query(std::string_view query);

}  // namespace zolvek::serve
