#include "serve/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zolvek::serve::json {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the digits from `at` on.
std::size_t digits_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// Whether `text` is a JSON number, whole.
bool has_number_form(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  if (at == text.size() || !is_digit(text[at])) return false;
  at = text[at] == '0' ? at + 1 : digits_end(text, at);
  if (at < text.size() && text[at] == '.') {
    const std::size_t end = digits_end(text, at + 1);
    if (end == at + 1) return false;
    at = end;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t end = digits_end(text, at);
    if (end == at) return false;
    at = end;
  }
  return at == text.size();
}

template <typename T>
void put_shortest(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "null";
    return;
  }
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

void put_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u00";
          out += HEX[byte >> 4];
          out += HEX[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void put_number(std::string& out, double value) {
  put_shortest(out, value);
}

void put_number(std::string& out, float value) {
  put_shortest(out, value);
}

std::optional<double> number(std::string_view text) {
  if (!has_number_form(text)) return std::nullopt;
  // strtod in the C locale (the server sets none) rounds correctly and tells
  // overflow (an infinity) from underflow (zero or a subnormal, taken as the
  // programs take it); the grammar above leaves it nothing else to accept.
  const std::string whole(text);
  const double value = std::strtod(whole.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace zolvek::serve::json
