// GTX grids read here rather than through GDAL: GDAL's driver knows a GTX
// file by its name's extension only, and its open sets up a CRS database
// lookup (some 7 ms of a process's start) for a kind whose coordinates are
// always latitudes and longitudes. The nodes lie on the header's origin and
// spacings, as GDAL's driver places them; -88.8888 (as a single) is the
// kind's no-data value, as it is for GDAL's driver.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "models/kinds.h"

namespace zolvek::models::detail {

Raster read_gtx(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                const ReadOptions& options) {
  if (options.band > 1) {
    throw ModelError(ModelError::Reason::no_such_band, path,
                     "has no band " + std::to_string(options.band) + " (it holds 1)");
  }
  const std::optional<GtxHeader> header = gtx_header(bytes, bytes.size());
  if (!header) {
    throw ModelError(ModelError::Reason::not_a_grid, path, "changed while it was read");
  }
  Raster raster;
  raster.kind = Kind::gtx;
  raster.geometry = {header->columns, header->rows, header->lat0,
                     header->lon0,    header->dlat, header->dlon};
  raster.values = node_values(raster.geometry.nodes());
  constexpr float NODATA = -88.8888f;
  const unsigned char* sample = bytes.data() + GtxHeader::BYTES;
  for (double& value : raster.values) {
    std::uint32_t word;
    std::memcpy(&word, sample, sizeof word);
    sample += sizeof word;
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    const float stored = std::bit_cast<float>(word);
    value = stored == NODATA ? std::numeric_limits<double>::quiet_NaN() : stored;
  }
  return raster;
}

}  // namespace zolvek::models::detail
