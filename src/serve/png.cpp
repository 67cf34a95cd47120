/*
 * Writes RGBA pixels as a PNG: the rows, each behind a filter byte, are compressed as one zlib
 * stream, then the signature is followed by the header, data and end chunks in the order the
 * format requires. put_chunk frames each chunk with its length and CRC.
 */
#include "serve/png.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zolvek::serve {
namespace {

constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr std::size_t CHANNELS = 4;
constexpr std::size_t LARGEST_SIDE = std::numeric_limits<std::int32_t>::max();

void put_u32(std::string& out, std::uint32_t value) {
  // Highest byte first, as PNG stores its integers: 800 becomes 00 00 03 20.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A chunk: its length, type, data and the CRC of type and data.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.append(type).append(data);
  // Taken only after the appends, which may move the string's storage.
  const auto* checked = reinterpret_cast<const Bytef*>(out.data() + from);
  put_u32(out,
          static_cast<std::uint32_t>(crc32(0L, checked, static_cast<uInt>(out.size() - from))));
}

}  // namespace

std::string png_rgba(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba) {
  // The division comes first because the product could overflow; once it holds, the product is at
  // most rgba.size(). It rounds down, so the exact test is needed too: 25 bytes for 2 x 3 pixels
  // pass the first and fail the second.
  if (width == 0 || height == 0 || width > LARGEST_SIDE || height > LARGEST_SIDE ||
      rgba.size() / CHANNELS / width != height || rgba.size() != width * height * CHANNELS) {
    throw std::invalid_argument("png_rgba: the pixels do not match the size");
  }
  // Each row after its filter byte: 0, none.
  const std::size_t row = width * CHANNELS;
  std::vector<Bytef> raw(height * (row + 1));
  for (std::size_t y = 0; y < height; ++y) {
    raw[y * (row + 1)] = 0;
    std::copy_n(rgba.data() + y * row, row, raw.data() + y * (row + 1) + 1);
  }
  // The capacity going into compress2 and the length actually written coming out, hence the resize
  // after it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // 8 bits a channel, colour type 6 (RGBA), deflate, adaptive filters, no interlace.
  header.append({'\x08', '\x06', '\x00', '\x00', '\x00'});

  std::string out(SIGNATURE);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace zolvek::serve
