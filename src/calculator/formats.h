// The calculator's answers as text, CSV and JSON Lines, and the line each
// gives in place of a refused record. Pure formatting: the caller computes
// the values; every function appends to `out`. Lines end with LF.
//
// Numbers: the latitude and longitude as read, shortest round trip
// (std::to_chars: the fewest digits that read back to the same double);
// the other values likewise, or with `decimals` >= 0 in fixed notation with
// that many decimals (at most max_decimals), correctly rounded. A value that
// is absent or not finite has none: NaN in text, an empty field in CSV, null
// in JSON.
//
// The columns, in this order where the layout asks for them: lat, lon, value,
// h, H, xi, eta, sigma; then the record's other fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calculator/reading.h"

namespace zolvek::calculator {

inline constexpr int max_decimals = 40;

struct Layout {
  bool heights = false;     // h and H
  bool deflection = false;  // xi and eta
  bool sigma = false;
  int decimals = -1;  // of the values other than lat and lon; -1: shortest
  // The value is a single-precision number (the tool's answer): its shortest
  // text is the float's, 53.962, not the widened double's 53.96199798583984.
  bool single_value = false;
};

struct Answer {
  double lat = 0.0;
  double lon = 0.0;
  // The plain decimals lat and lon were read from (std::from_chars), or
  // empty: written as they stand (or without their fraction's trailing
  // zeros) where that is the shortest text of the number, which spares its
  // search.
  std::string_view lat_text, lon_text;
  std::optional<double> value, h, H, xi, eta, sigma;
  std::span<const Field> rest;  // passed through after the answer's fields
};

// Text, as cct writes: each field right-justified in 13 columns, two blanks
// between fields; the other fields as written, each after one blank.
void put_text(std::string& out, const Layout& layout, const Answer& answer);
// A comment line as read, without its CR; a blank line as an empty line.
void put_text_kept(std::string& out, std::string_view line);
// # record N: what is wrong
void put_text_error(std::string& out, std::uint64_t record, const ReadFailure& failure);

// CSV (RFC 4180): the header row of the layout's column names and the names
// of the other columns; then one row per record. A field is quoted when it
// holds a comma, semicolon, quote, CR or LF or begins or ends with a blank or
// tab, its quotes doubled. The other fields are given by their content.
void put_csv_header(std::string& out, const Layout& layout, std::span<const Field> rest_names);
void put_csv(std::string& out, const Layout& layout, const Answer& answer);
// A row of empty answer fields and the one field "record N: what is wrong".
void put_csv_error(std::string& out, const Layout& layout, std::uint64_t record,
                   const ReadFailure& failure);

// JSON Lines: {"lat":..,"lon":..,"value":.., "h", "H", "xi", "eta", "sigma"
// where asked, "rest":[..] the other fields' contents when there are any}.
// Strings are escaped (", \, control characters); a byte that is not part of
// valid UTF-8 is given as U+FFFD.
void put_json(std::string& out, const Layout& layout, const Answer& answer);
// {"record":N,"error":"what is wrong"}
void put_json_error(std::string& out, std::uint64_t record, const ReadFailure& failure);

}  // namespace zolvek::calculator
