// The kind of a model file from its content. Binary kinds are told by their
// magic bytes (TIFF, NetCDF) or by a header whose dimensions give the file's
// exact length (GTX, BYN, which have no magic); then a file whose first
// character that is not blank can begin a number is a text grid, whatever
// follows; then the text kinds by their first keyword (Arc/Info ASCII) or
// the line opening their header (ISG). Anything else is a text grid too.
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "models/kinds.h"

namespace zolvek::models::detail {
namespace {

using Bytes = std::span<const unsigned char>;

bool starts_with(Bytes head, std::string_view magic) {
  return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

bool is_tiff(Bytes head) {
  using namespace std::string_view_literals;
  return starts_with(head, "II*\0"sv) || starts_with(head, "MM\0*"sv) ||
         starts_with(head, "II+\0"sv) || starts_with(head, "MM\0+"sv);
}

bool is_netcdf(Bytes head) {
  using namespace std::string_view_literals;
  return starts_with(head, "CDF\x01"sv) || starts_with(head, "CDF\x02"sv) ||
         starts_with(head, "CDF\x05"sv) || starts_with(head, "\x89HDF\r\n\x1a\n"sv);
}

// An unsigned integer of `width` bytes at `at`, in the given byte order.
std::uint64_t unsigned_at(Bytes head, std::size_t at, std::size_t width, bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t byte = big_endian ? at + i : at + width - 1 - i;
    value = (value << 8) | head[byte];
  }
  return value;
}

std::int32_t int32_at(Bytes head, std::size_t at, bool big_endian) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(unsigned_at(head, at, 4, big_endian)));
}

std::int16_t int16_at(Bytes head, std::size_t at, bool big_endian) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(unsigned_at(head, at, 2, big_endian)));
}

double double_at(Bytes head, std::size_t at, bool big_endian) {
  return std::bit_cast<double>(unsigned_at(head, at, 8, big_endian));
}

}  // namespace

std::optional<GtxHeader> gtx_header(Bytes head, std::uintmax_t size) {
  if (head.size() < GtxHeader::BYTES) return std::nullopt;
  GtxHeader header;
  header.lat0 = double_at(head, 0, true);
  header.lon0 = double_at(head, 8, true);
  header.dlat = double_at(head, 16, true);
  header.dlon = double_at(head, 24, true);
  header.rows = int32_at(head, 32, true);
  header.columns = int32_at(head, 36, true);
  const bool plausible = std::abs(header.lat0) <= 90.0 && std::isfinite(header.lon0) &&
                         header.dlat > 0.0 && header.dlon > 0.0 && std::isfinite(header.dlat) &&
                         std::isfinite(header.dlon) && header.rows > 0 && header.columns > 0;
  const std::uintmax_t nodes =
      static_cast<std::uintmax_t>(header.rows) * static_cast<std::uintmax_t>(header.columns);
  if (!plausible || size != GtxHeader::BYTES + 4 * nodes) return std::nullopt;
  return header;
}

namespace {

// BYN: an 80-byte header whose bounds (seconds of arc, 32-bit), spacings
// (seconds, 16-bit) and sample size (2 or 4 bytes, at byte 32) give the
// file's length; the header comes in either byte order.
bool is_byn(Bytes head, std::uintmax_t size) {
  constexpr std::size_t HEADER = 80;
  if (head.size() < HEADER) return false;
  for (const bool big_endian : {false, true}) {
    const std::int64_t south = int32_at(head, 0, big_endian);
    const std::int64_t north = int32_at(head, 4, big_endian);
    const std::int64_t west = int32_at(head, 8, big_endian);
    const std::int64_t east = int32_at(head, 12, big_endian);
    const std::int64_t dlat = int16_at(head, 16, big_endian);
    const std::int64_t dlon = int16_at(head, 18, big_endian);
    const std::int64_t sample = int16_at(head, 32, big_endian);
    if (dlat <= 0 || dlon <= 0 || north < south || east < west || (sample != 2 && sample != 4) ||
        (north - south) % dlat != 0 || (east - west) % dlon != 0) {
      continue;
    }
    const std::uintmax_t rows = static_cast<std::uintmax_t>((north - south) / dlat + 1);
    const std::uintmax_t columns = static_cast<std::uintmax_t>((east - west) / dlon + 1);
    if (size == HEADER + rows * columns * static_cast<std::uintmax_t>(sample)) return true;
  }
  return false;
}

// The text from the first character that is not blank.
std::string_view first_text(Bytes head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.substr(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

// What a text grid's first record can begin with: a number, or the comma or
// slash of an empty value.
bool begins_number(std::string_view text) {
  return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) ||
                           std::string_view("+-.,/").find(text[0]) != std::string_view::npos);
}

std::string lower_word(std::string_view text) {
  std::string word;
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return word;
}

// The keywords that open an Arc/Info ASCII grid's header.
bool is_arc_ascii(std::string_view text) {
  constexpr std::array<std::string_view, 9> KEYWORDS = {
      "ncols", "nrows", "xllcorner", "xllcenter", "yllcorner", "yllcenter", "cellsize", "dx", "dy"};
  const std::string word = lower_word(text);
  return std::find(KEYWORDS.begin(), KEYWORDS.end(), word) != KEYWORDS.end();
}

// A line of the first bytes that begins with begin_of_head (after blanks).
bool is_isg(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.starts_with("begin_of_head")) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<Kind> kind_of(Bytes head, std::uintmax_t size) {
  if (is_tiff(head)) return Kind::geotiff;
  if (is_netcdf(head)) return Kind::netcdf;
  if (gtx_header(head, size)) return Kind::gtx;
  if (is_byn(head, size)) return Kind::byn;
  const std::string_view text = first_text(head);
  if (begins_number(text)) return std::nullopt;
  if (is_arc_ascii(text)) return Kind::arc_ascii;
  if (is_isg(text)) return Kind::isg;
  return std::nullopt;
}

}  // namespace zolvek::models::detail
