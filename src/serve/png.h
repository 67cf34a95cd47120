// A picture as a PNG file: 8-bit RGBA, no interlace, written with zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zolvek::serve {

// The PNG file of `width` x `height` pixels given row by row from the top,
// four bytes (red, green, blue, alpha) a pixel. `rgba` holds exactly
// width * height * 4 bytes and both sides are from 1 to 2^31 - 1
// (std::invalid_argument otherwise).
std::string png_rgba(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba);

}  // namespace zolvek::serve
