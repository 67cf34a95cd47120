#include "serve/json.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>

namespace zolvek::serve::json {
namespace {

// Whole numbers from 2^53 on are written with an exponent: digits alone
// past 64 bits are refused by JSON readers that take them as integers.
constexpr double LARGEST_PLAIN = 9007199254740992.0;

template <typename T>
void put_shortest(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "null";
    return;
  }
  char text[32];
  const auto end =
      std::fabs(value) >= LARGEST_PLAIN
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific)
          : std::to_chars(text, text + sizeof text, value);
  out.append(text, end.ptr);
}

// The length of the UTF-8 sequence that its lead byte begins (1 for ASCII
// and for a byte that begins none).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

}  // namespace

void put_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // A whole, valid UTF-8 sequence as it is; any other byte as U+FFFD, so
      // that the answer stays valid JSON whatever the request held.
      const std::size_t length = sequence_length(byte);
      if (at + length <= text.size() && length > 1 &&
          simdjson::validate_utf8(text.data() + at, length)) {
        out.append(text.substr(at, length));
        at += length - 1;
      } else {
        out += "\\ufffd";
      }
      continue;
    }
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

}  // namespace zolvek::serve::json
