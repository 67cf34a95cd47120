#include "calculator/formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zolvek::calculator {
namespace {

// Room for any double in fixed notation: 309 digits, sign, point, decimals.
using NumberBuffer = std::array<char, 320 + max_decimals>;

// How a column's numbers are written: with `decimals` (-1: shortest), the
// shortest of a single-precision number as a float's; `written`, the plain
// decimal the number was read from, if any.
struct Digits {
  int decimals = -1;
  bool single = false;
  std::string_view written{};
};

// What std::to_chars writes for the double that the plain decimal `text`
// was read from, where that is the text itself or the text without its
// fraction's trailing zeros (and the point they leave bare); empty
// otherwise. It is where the digits left have no '+', no leading zero but
// one before the point, and are not zero; at most 15 whole and 15
// significant digits (DBL_DIG: then no other decimal of as few digits reads
// as the same double, so these are the shortest digits); and the fixed
// notation is no longer than the exponent one, which to_chars chooses where
// it is shorter (0.0001 is 1e-04).
std::string_view shortest_written(std::string_view text) {
  constexpr std::size_t none = std::string_view::npos;
  const std::size_t start = text.starts_with('-') ? 1 : 0;
  std::size_t point = none;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '.' && point == none) {
      point = i;
    } else if (static_cast<unsigned char>(text[i] - '0') > 9) {
      return {};
    }
  }
  if (point != none) {
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    text = text.substr(0, end);
    if (end == point) point = none;
  }
  const std::size_t whole = (point == none ? text.size() : point) - start;
  // Beyond 15 whole digits the fixed notation shows the double's exact
  // integer, not the decimal's digits (54149529979575700 is written
  // 54149529979575696).
  if (whole == 0 || whole > 15 || (whole > 1 && text[start] == '0')) return {};
  // The first and last significant digits: a fraction ends in one; an
  // integer may end in zeros.
  const std::size_t first = text[start] != '0' ? start : text.find_first_not_of('0', point + 1);
  if (point == none ? text[start] == '0' : first == none) return {};  // zero
  const std::size_t last = point != none ? text.size() - 1 : text.find_last_not_of('0');
  std::size_t significant = last - first + 1;
  if (point != none && first < point) --significant;  // the point between them
  if (significant > 15) return {};
  const long exponent =
      text[start] == '0' ? -static_cast<long>(first - point) : static_cast<long>(whole) - 1;
  const std::size_t exponent_digits = std::labs(exponent) >= 100 ? 3 : 2;
  const std::size_t scientific =
      start + significant + (significant > 1 ? 1 : 0) + 2 + exponent_digits;
  return text.size() <= scientific ? text : std::string_view{};
}

std::string_view number_text(NumberBuffer& buffer, double value, const Digits& digits) {
  if (digits.decimals < 0 && !digits.written.empty()) {
    if (const std::string_view shortest = shortest_written(digits.written); !shortest.empty())
      return shortest;
  }
  char* const first = buffer.data();
  char* const last = buffer.data() + buffer.size();
  std::to_chars_result written =
      digits.decimals >= 0 ? std::to_chars(first, last, value, std::chars_format::fixed,
                                           std::min(digits.decimals, max_decimals))
      : digits.single      ? std::to_chars(first, last, static_cast<float>(value))
                           : std::to_chars(first, last, value);
  return {buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data())};
}

// The answer's columns in their one order: name, value, digits.
template <class Visit>
void for_each_column(const Layout& layout, const Answer& answer, Visit visit) {
  const Digits values{layout.decimals, false};
  visit("lat", std::optional<double>(answer.lat), Digits{-1, false, answer.lat_text});
  visit("lon", std::optional<double>(answer.lon), Digits{-1, false, answer.lon_text});
  visit("value", answer.value, Digits{layout.decimals, layout.single_value});
  if (layout.heights) {
    visit("h", answer.h, values);
    visit("H", answer.H, values);
  }
  if (layout.deflection) {
    visit("xi", answer.xi, values);
    visit("eta", answer.eta, values);
  }
  if (layout.sigma) visit("sigma", answer.sigma, values);
}

bool has_value(const std::optional<double>& value) {
  return value && std::isfinite(*value);
}

constexpr std::size_t text_width = 13;

bool needs_csv_quotes(std::string_view text) {
  if (text.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return blank(text.front()) || blank(text.back()) ||
         text.find_first_of(",;\"\r\n") != std::string_view::npos;
}

void put_csv_field(std::string& out, std::string_view text) {
  if (!needs_csv_quotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The length of the valid UTF-8 sequence at the start of `text`, 0 if none.
std::size_t utf8_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and values beyond U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

void put_json_string(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
    std::size_t length = utf8_length(text);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      constexpr std::string_view hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (length == 0) {
      out += "\uFFFD";
      length = 1;
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  out += '"';
}

std::string record_words(std::uint64_t record, const ReadFailure& failure) {
  std::string words("record ");
  words.append(std::to_string(record)).append(": ").append(describe(failure));
  return words;
}

}  // namespace

void put_text(std::string& out, const Layout& layout, const Answer& answer) {
  // The columns' texts first, then the line in one step.
  constexpr std::size_t most = 8;
  std::array<NumberBuffer, most> buffers;
  std::array<const char*, most> text_data;  // uninitialized: each set before it is read
  std::array<std::size_t, most> text_size;
  std::size_t count = 0, size = answer.rest.size() + 1;
  for_each_column(
      layout, answer, [&](std::string_view, const std::optional<double>& value, Digits digits) {
        const std::string_view text = has_value(value) ? number_text(buffers[count], *value, digits)
                                                       : std::string_view("NaN");
        size += std::max(text.size(), text_width) + 2;
        text_data[count] = text.data();
        text_size[count++] = text.size();
      });
  for (const Field& field : answer.rest) size += field.text.size();
  const std::size_t at = out.size();
  out.resize(at + size - 2);
  char* p = out.data() + at;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) p = std::fill_n(p, 2, ' ');
    const std::string_view text(text_data[i], text_size[i]);
    if (text.size() < text_width) p = std::fill_n(p, text_width - text.size(), ' ');
    p = std::copy(text.begin(), text.end(), p);
  }
  for (const Field& field : answer.rest) {
    *p++ = ' ';
    p = std::copy(field.text.begin(), field.text.end(), p);
  }
  *p = '\n';
}

void put_text_kept(std::string& out, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") != std::string_view::npos) out += line;
  out += '\n';
}

void put_text_error(std::string& out, std::uint64_t record, const ReadFailure& failure) {
  out += "# ";
  out += record_words(record, failure);
  out += '\n';
}

void put_csv_header(std::string& out, const Layout& layout, std::span<const Field> rest_names) {
  bool first = true;
  for_each_column(layout, Answer{},
                  [&](std::string_view name, const std::optional<double>&, Digits) {
                    if (!first) out += ',';
                    first = false;
                    out += name;
                  });
  for (const Field& name : rest_names) {
    out += ',';
    put_csv_field(out, field_content(name));
  }
  out += '\n';
}

void put_csv(std::string& out, const Layout& layout, const Answer& answer) {
  NumberBuffer buffer;
  bool first = true;
  for_each_column(layout, answer,
                  [&](std::string_view, const std::optional<double>& value, Digits digits) {
                    if (!first) out += ',';
                    first = false;
                    if (has_value(value)) out += number_text(buffer, *value, digits);
                  });
  for (const Field& field : answer.rest) {
    out += ',';
    put_csv_field(out, field_content(field));
  }
  out += '\n';
}

void put_csv_error(std::string& out, const Layout& layout, std::uint64_t record,
                   const ReadFailure& failure) {
  for_each_column(layout, Answer{},
                  [&](std::string_view, const std::optional<double>&, Digits) { out += ','; });
  put_csv_field(out, record_words(record, failure));
  out += '\n';
}

void put_json(std::string& out, const Layout& layout, const Answer& answer) {
  NumberBuffer buffer;
  char opening = '{';
  for_each_column(layout, answer,
                  [&](std::string_view name, const std::optional<double>& value, Digits digits) {
                    out += opening;
                    opening = ',';
                    put_json_string(out, name);
                    out += ':';
                    out += has_value(value) ? number_text(buffer, *value, digits)
                                            : std::string_view("null");
                  });
  if (!answer.rest.empty()) {
    out += ",\"rest\":";
    char separator = '[';
    for (const Field& field : answer.rest) {
      out += separator;
      separator = ',';
      put_json_string(out, field_content(field));
    }
    out += ']';
  }
  out += "}\n";
}

void put_json_error(std::string& out, std::uint64_t record, const ReadFailure& failure) {
  out += "{\"record\":";
  out += std::to_string(record);
  out += ",\"error\":";
  put_json_string(out, describe(failure));
  out += "}\n";
}

}  // namespace zolvek::calculator
