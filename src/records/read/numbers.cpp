// The cold way of the plain number: numbers beyond the exact
// products, converted by the C++ library's correctly rounded from_chars.
#include "records/read/numbers.h"

#include <charconv>
#include <system_error>

namespace zolvek::records::plain {
namespace {

template <typename T>
bool convert(const char* first, const char* last, T& value) {
  T converted{};
  auto [stop, error] = std::from_chars(first, last, converted, std::chars_format::general);
  if (error != std::errc{} || stop != last) return false;
  value = converted;
  return true;
}

}  // namespace

bool from_chars_exact(const char* first, const char* last, double& value) {
  return convert(first, last, value);
}

bool from_chars_exact(const char* first, const char* last, float& value) {
  return convert(first, last, value);
}

}  // namespace zolvek::records::plain
