// A GTX model file written by hand, for tests of programs that need no GDAL
// of their own: its big-endian header (the south-west node's latitude and
// longitude, the spacings in latitude and longitude, rows, columns), then
// big-endian singles row by row from south to north.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "support/files.h"

namespace zolvek::test_support {

struct GtxGeometry {
  double lat0, lon0, dlat, dlon;
  std::int32_t rows, columns;
};

inline void write_gtx(const std::filesystem::path& file, const GtxGeometry& g,
                      std::span<const float> values) {
  std::string bytes;
  const auto put = [&bytes](const void* value, std::size_t size) {
    const auto* b = static_cast<const char*>(value);
    for (std::size_t k = size; k-- > 0;) bytes += b[k];  // to big-endian
  };
  for (const double header : {g.lat0, g.lon0, g.dlat, g.dlon}) put(&header, sizeof header);
  for (const std::int32_t count : {g.rows, g.columns}) put(&count, sizeof count);
  for (const float value : values) put(&value, sizeof value);
  write_file(file, bytes);
}

}  // namespace zolvek::test_support
