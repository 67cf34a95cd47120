// ISG grids (the International Service for the Geoid's text format, 1.0,
// 1.01 and 2.0), read here: Debian's GDAL refuses valid files of both
// versions. Free comment lines, a header of "key = value" (numbers) and
// "key : value" (texts) lines from begin_of_head to end_of_head, then the
// values, rows from north to south and west to east within a row. The nodes
// lie on the bounds: "lat min" is the southern row's latitude, "lon min" the
// western column's longitude. Coordinates are decimal degrees or, with
// "coord units : dms", degrees, minutes and seconds (35°30'15.5").
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "models/kinds.h"

namespace zolvek::models::detail {
namespace {

using Reason = ModelError::Reason;

std::string_view trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// A key with its case and inner blanks dropped: "Delta  Lat" is "deltalat".
std::string key_of(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (c != ' ' && c != '\t')
      key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return key;
}

struct Header {
  std::map<std::string, std::string_view> entries;
  std::string_view values;  // the text after end_of_head's line
};

bool opens(std::string_view line, std::string_view word) {
  return trimmed(line).starts_with(word);
}

Header header_of(const std::filesystem::path& path, std::string_view text) {
  Header header;
  bool inside = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!inside) {
      inside = opens(line, "begin_of_head");
      continue;
    }
    if (opens(line, "end_of_head")) {
      header.values = text.substr(std::min(at, text.size()));
      return header;
    }
    const std::size_t mark = line.find_first_of("=:");
    if (mark != std::string_view::npos) {
      header.entries[key_of(line.substr(0, mark))] = trimmed(line.substr(mark + 1));
    }
  }
  throw ModelError(Reason::not_a_grid, path, "an ISG header without end_of_head: not a grid");
}

// A printed number and how far the printing can be from the value it stands
// for: half a unit of its last digit, and at most half a unit of the sixth
// decimal of a degree (a spacing written "0.5" stands for 0.500000, one
// written "0.016667" for 1').
constexpr double SIXTH_DECIMAL = 0.5e-6;

struct Printed {
  double value = 0.0;
  double half_unit = 0.0;
};

std::optional<Printed> decimal(std::string_view text) {
  Printed number;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number.value);
  if (error != std::errc() || stop != end) return std::nullopt;
  const std::size_t point = text.find('.');
  const std::size_t exponent = text.find_first_of("eE");
  const std::size_t digits_end = exponent == std::string_view::npos ? text.size() : exponent;
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(digits_end - point - 1);
  number.half_unit = std::min(0.5 * std::pow(10.0, -decimals), SIXTH_DECIMAL);
  return number;
}

// Degrees, minutes and seconds: 35°30'15.5", the degree sign in UTF-8 or
// Latin-1, a minus sign before the degrees for the south and the west.
std::optional<Printed> degrees_minutes_seconds(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  std::size_t sign = text.find("\xC2\xB0");
  std::size_t sign_length = 2;
  if (sign == std::string_view::npos) {
    sign = text.find('\xB0');
    sign_length = 1;
  }
  const std::size_t minute = text.find('\'');
  if (sign == std::string_view::npos || minute == std::string_view::npos || minute < sign ||
      !text.ends_with('"')) {
    return std::nullopt;
  }
  const auto degrees = decimal(text.substr(0, sign));
  const auto minutes = decimal(text.substr(sign + sign_length, minute - sign - sign_length));
  const auto seconds = decimal(text.substr(minute + 1, text.size() - minute - 2));
  if (!degrees || !minutes || !seconds || degrees->value != std::floor(degrees->value) ||
      minutes->value != std::floor(minutes->value)) {
    return std::nullopt;
  }
  const double value = degrees->value + minutes->value / 60.0 + seconds->value / 3600.0;
  return Printed{negative ? -value : value, std::min(seconds->half_unit / 3600.0, SIXTH_DECIMAL)};
}

class Entries {
 public:
  Entries(const std::filesystem::path& path, const Header& header) : path_(path), header_(header) {}

  std::optional<std::string_view> text(const std::string& key) const {
    const auto found = header_.entries.find(key);
    if (found == header_.entries.end()) return std::nullopt;
    return found->second;
  }

  std::string_view required(const std::string& key, std::string_view shown) const {
    const auto value = text(key);
    if (!value) {
      throw ModelError(Reason::not_a_grid, path_,
                       "its ISG header has no \"" + std::string(shown) + "\": not a grid");
    }
    return *value;
  }

  Printed number(const std::string& key, std::string_view shown, bool dms) const {
    const std::string_view value = required(key, shown);
    const auto number = dms ? degrees_minutes_seconds(value) : decimal(value);
    if (!number || !std::isfinite(number->value)) {
      throw ModelError(Reason::not_a_grid, path_,
                       "its ISG header's \"" + std::string(shown) + "\" is not a number: \"" +
                           std::string(value) + "\"");
    }
    return *number;
  }

  int count(const std::string& key, std::string_view shown) const {
    const Printed number = this->number(key, shown, false);
    if (number.value < 1.0 || number.value > std::numeric_limits<int>::max() ||
        number.value != std::floor(number.value)) {
      throw ModelError(Reason::not_a_grid, path_,
                       "its ISG header's \"" + std::string(shown) + "\" is not a positive count");
    }
    return static_cast<int>(number.value);
  }

 private:
  const std::filesystem::path& path_;
  const Header& header_;
};

// A text entry compared without case and blanks.
bool entry_is(const Entries& entries, const std::string& key, std::string_view expected) {
  const auto value = entries.text(key);
  return !value || key_of(*value) == expected;
}

void refuse_other_data(const std::filesystem::path& path, const Entries& entries) {
  if (!entry_is(entries, "dataformat", "grid")) {
    throw ModelError(
        Reason::not_a_grid, path,
        "ISG data format \"" + std::string(*entries.text("dataformat")) + "\", not a grid");
  }
  const bool geodetic = entry_is(entries, "coordtype", "geodetic");
  const auto units = entries.text("coordunits");
  const bool angles = !units || key_of(*units) == "deg" || key_of(*units) == "dms";
  if (!geodetic || !angles) {
    const std::string projection(entries.text("mapprojection").value_or("not named"));
    const std::string code(entries.text("epsgcode").value_or("none"));
    throw ModelError(Reason::projected, path,
                     "a projected ISG grid (map projection " + projection + ", EPSG code " + code +
                         "), not a grid of latitudes and longitudes");
  }
  if (!entry_is(entries, "dataordering", "n-to-s,w-to-e")) {
    throw ModelError(Reason::not_a_grid, path,
                     "ISG data ordering \"" + std::string(*entries.text("dataordering")) +
                         "\" is not read (only N-to-S, W-to-E)");
  }
}

// One axis: the first node and the spacing, taken from the bounds (printed
// to more digits than the spacing, whose rounding would add up over the
// rows) after checking that the printed spacing agrees with them.
struct Axis {
  double first;
  double spacing;
};

Axis axis_of(const std::filesystem::path& path, const Entries& entries, bool dms,
             std::string_view name, int count) {
  const std::string prefix(name);
  const Printed min = entries.number(prefix + "min", std::string(name) + " min", dms);
  const Printed max = entries.number(prefix + "max", std::string(name) + " max", dms);
  const Printed delta = entries.number("delta" + prefix, "delta " + std::string(name), dms);
  if (!(delta.value > 0.0) || max.value < min.value) {
    throw ModelError(Reason::uneven_spacing, path,
                     "its ISG header's " + prefix + " bounds or spacing are not a grid's");
  }
  if (count == 1) return {min.value, delta.value};
  const double spacing = (max.value - min.value) / (count - 1);
  const double slack =
      delta.half_unit + (min.half_unit + max.half_unit) / (count - 1) + 1e-12 * spacing;
  if (std::abs(spacing - delta.value) > slack) {
    const std::string counted = prefix == "lat" ? "nrows" : "ncols";
    throw ModelError(Reason::uneven_spacing, path,
                     "its ISG header's " + prefix + " min, " + prefix + " max, delta " + prefix +
                         " and " + counted + " disagree: (" + std::to_string(max.value) + " - " +
                         std::to_string(min.value) + ") / " + std::to_string(count - 1) +
                         " is not " + std::to_string(delta.value));
  }
  return {min.value, spacing};
}

// The values, rows from north to south in the file, from south to north in
// the raster.
std::vector<double> values_of(const std::filesystem::path& path, std::string_view text,
                              const Geometry& g, std::optional<double> nodata) {
  std::vector<double> values = node_values(g.nodes());
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  const auto skip_blanks = [&] {
    while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
  };
  const std::size_t columns = static_cast<std::size_t>(g.columns);
  for (std::size_t k = 0; k < values.size(); ++k) {
    skip_blanks();
    double value = 0.0;
    const auto [stop, error] = std::from_chars(at, end, value);
    if (error != std::errc() || (stop < end && !std::isspace(static_cast<unsigned char>(*stop)))) {
      throw ModelError(Reason::not_a_grid, path,
                       at == end ? "holds " + std::to_string(k) + " values, not nrows x ncols = " +
                                       std::to_string(values.size())
                                 : "value " + std::to_string(k + 1) + " is not a number");
    }
    at = stop;
    const std::size_t north_row = k / columns;
    const std::size_t south_row = static_cast<std::size_t>(g.rows) - 1 - north_row;
    values[south_row * columns + k % columns] =
        nodata && value == *nodata ? std::numeric_limits<double>::quiet_NaN() : value;
  }
  skip_blanks();
  if (at != end) {
    throw ModelError(Reason::not_a_grid, path,
                     "holds more values than nrows x ncols = " + std::to_string(values.size()));
  }
  return values;
}

}  // namespace

Raster read_isg(const std::filesystem::path& path, std::string_view text,
                const ReadOptions& options) {
  if (options.band > 1) {
    throw ModelError(Reason::no_such_band, path,
                     "has no band " + std::to_string(options.band) + " (it holds 1)");
  }
  const Header header = header_of(path, text);
  const Entries entries(path, header);
  refuse_other_data(path, entries);
  const bool dms = entries.text("coordunits") && key_of(*entries.text("coordunits")) == "dms";
  Raster raster;
  raster.kind = Kind::isg;
  raster.band = 1;
  Geometry& g = raster.geometry;
  g.rows = entries.count("nrows", "nrows");
  g.columns = entries.count("ncols", "ncols");
  const Axis lat = axis_of(path, entries, dms, "lat", g.rows);
  const Axis lon = axis_of(path, entries, dms, "lon", g.columns);
  g.lat0 = lat.first;
  g.dlat = lat.spacing;
  g.lon0 = lon.first;
  g.dlon = lon.spacing;
  std::optional<double> nodata;
  if (const auto text_of_nodata = entries.text("nodata")) {
    const auto number = decimal(*text_of_nodata);
    if (number) nodata = number->value;
  }
  raster.values = values_of(path, header.values, g, nodata);
  return raster;
}

}  // namespace zolvek::models::detail
