// Inside the models library: the kind of a file from its first bytes, and
// the readers of each kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "models/models.h"

namespace zolvek::models::detail {

// How many of a file's first bytes the kinds are told apart by.
inline constexpr std::size_t HEAD_BYTES = 64 * 1024;

// The kind whose signature the file's first bytes `head` carry (`size` is
// the whole file's length), or none: then the file is a text grid.
std::optional<Kind> kind_of(std::span<const unsigned char> head, std::uintmax_t size);

// A GTX file's header: the south-west node's latitude and longitude, the
// latitude and longitude spacings (big-endian doubles), the rows and the
// columns (big-endian 32-bit integers); one big-endian single a node
// follows, rows from south to north. A header only where the file is as
// long as it says.
struct GtxHeader {
  static constexpr std::size_t BYTES = 40;
  double lat0, lon0, dlat, dlon;
  std::int32_t rows, columns;
};
std::optional<GtxHeader> gtx_header(std::span<const unsigned char> head, std::uintmax_t size);

// The readers: GDAL for every kind but GTX and ISG, which are read here.
Raster read_with_gdal(const std::filesystem::path& path, Kind kind, const ReadOptions& options);
Raster read_gtx(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                const ReadOptions& options);
Raster read_isg(const std::filesystem::path& path, std::string_view text,
                const ReadOptions& options);

// An array of `count` zeros for a raster's values, on huge pages where the
// system gives them on request: a fresh array's page faults are most of the
// time of reading a model (EGM96's 8 MB: 5 ms in pages of 4 KiB, under 2 ms
// in pages of 2 MiB).
std::vector<double> node_values(std::size_t count);

// Throws for the first node (from the south-west) that holds an infinite
// value; holes are NaN, and pass.
void refuse_infinite(const std::filesystem::path& path, const Raster& raster);

}  // namespace zolvek::models::detail
