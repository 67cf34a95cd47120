// Inside the models library: the kind of a file from its first bytes, and
// the readers of each kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "models/models.h"

namespace zolvek::models::detail {

// How many of a file's first bytes the kinds are told apart by.
inline constexpr std::size_t HEAD_BYTES = 64 * 1024;

// The kind whose signature the file's first bytes `head` carry (`size` is
// the whole file's length), or none: then the file is a text grid.
std::optional<Kind> kind_of(std::span<const unsigned char> head, std::uintmax_t size);

// The readers: GDAL for every kind but ISG, which is read here.
Raster read_with_gdal(const std::filesystem::path& path, Kind kind, const ReadOptions& options);
Raster read_isg(const std::filesystem::path& path, std::string_view text,
                const ReadOptions& options);

// Throws for the first node (from the south-west) that holds an infinite
// value; holes are NaN, and pass.
void refuse_infinite(const std::filesystem::path& path, const Raster& raster);

}  // namespace zolvek::models::detail
