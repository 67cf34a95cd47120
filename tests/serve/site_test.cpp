// The page's files and the models' pictures, in process: each file served
// byte for byte as it is in the source tree with its type, the picture a
// valid PNG whose pixels are the surface's values at their centres, and the
// errors of both routes.
#include "serve/site.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "example_grid.h"
#include "loading/loading.h"
#include "serve/picture.h"
#include "serve/png.h"
#include "support/files.h"
#include "zolvek/zolvek.h"

namespace zolvek::serve {
namespace {

using serve_test::example_model;

// The example grid served, and the library's surface of the same grid to
// check the answers against.
struct Served {
  // Members are initialised in declaration order, so models has to stay above pictures and api,
  // whose initialisers read it, and site has to come last because it is built from both.
  Surface surface = Surface::load(serve_test::example_grid());
  std::vector<Model> models{{"es", "ZOLVEK.dat", ModelSurface(example_model()), std::nullopt}};
  Pictures pictures{models};
  Api api{models, 5};
  Site site{api, pictures};
};

// Built on the first call and shared by every test in the program. The reference is const, so
// tests reach it only through const members.
const Served& served() {
  static const Served s;
  return s;
}

// Calls the site directly, with no socket. Request fields that are not named here keep their
// defaults.
Reply ask(std::string_view method, std::string_view target) {
  return served().site.answer({.method = method, .target = target});
}

// Reads a big-endian number, the byte order of PNG: bytes 00 00 03 20 give 0x320 = 800. The caller
// makes sure that four bytes remain at `at`.
std::uint32_t u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
  // the higher bits of value.
  for (std::size_t k = 0; k < 4; ++k)
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// A PNG file read back: its size and its RGBA rows, each chunk's CRC checked.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string header;              // the IHDR data
  std::vector<std::uint8_t> rows;  // each row after its filter byte
};

// Uses EXPECT throughout because googletest's ASSERT macros need a function returning void. After
// a failure the caller still gets a Decoded, possibly with width and height 0.
Decoded decode(std::string_view png) {
  Decoded out;
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  std::string packed;
  std::vector<std::string> types;
  // Starts after the 8-byte signature. A chunk takes at least 12 bytes: length, type and CRC of
  // four each, around data that may be empty. IHDR with its 13 bytes of data therefore ends at 8 +
  // 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = u32(png, at);
    // Type and data together, since a PNG chunk's CRC covers both but not the length field.
    const std::string_view typed = png.substr(at + 4, 4 + length);
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
    EXPECT_EQ(u32(png, at + 8 + length), crc) << typed.substr(0, 4);
    types.emplace_back(typed.substr(0, 4));
    if (types.back() == "IHDR") out.header = std::string(typed.substr(4));
    if (types.back() == "IDAT") packed += typed.substr(4);
    at += 12 + length;
  }
  // The whole list is compared, so a second IDAT, an extra chunk or another order fails too.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // The two reads below need the header's bytes, so a header of another length leaves the size at
  // 0.
  if (out.header.size() != 13) return out;
  out.width = u32(out.header, 0);
  out.height = u32(out.header, 4);
  // The filter bytes stay in rows: each row is 1 + 4 * width bytes, so a picture of 2 x 1 takes 9.
  // The arithmetic is in size_t to keep large sizes from wrapping at 32 bits.
  out.rows.resize(std::size_t{out.height} * (1 + 4 * std::size_t{out.width}));
  // zlib reads size as the room available and writes back the bytes produced. Data that is too
  // long fails the call, and data that is too short shows in the comparison after it.
  uLongf size = out.rows.size();
  EXPECT_EQ(uncompress(out.rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  EXPECT_EQ(size, out.rows.size());
  return out;
}

TEST(SitePage, EachFileIsServedAsInTheSourceTreeWithItsType) {
  struct Case {
    const char* target;
    const char* file;
    const char* type;
  };
  // The second case shows that a query on the page's path does not change the answer, whereas the
  // picture's route refuses one.
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/?from=bookmark", "index.html", "text/html; charset=utf-8"},
      {"/page.css", "page.css", "text/css; charset=utf-8"},
      {"/page.js", "page.js", "text/javascript; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const Reply reply = ask("GET", c.target);
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.content_type, c.type) << c.target;
    EXPECT_EQ(reply.cache_control, "no-cache") << c.target;
    const auto source = test_support::read_whole_file(std::string(ZOLVEK_PAGE_DIR) + "/" + c.file);
    // ASSERT, because the next line dereferences source.
    ASSERT_TRUE(source) << c.file;
    EXPECT_EQ(reply.body, *source) << c.target;
  }
}

TEST(SitePage, ErrorsAreTheApisJson) {
  struct Case {
    std::string_view method;
    std::string_view target;
    int status;
    std::string_view body;
  };
  // An unknown but well-formed name is reported as a missing model. An empty name, or one
  // containing a slash, does not match the picture's route and is reported as an unknown path.
  const Case cases[] = {
      {"POST", "/", 405, R"({"error":"method \"POST\" is not allowed on /"})"},
      {"PUT", "/v1/models/es/image.png", 405,
       R"({"error":"method \"PUT\" is not allowed on /v1/models/es/image.png"})"},
      {"GET", "/v1/models/none/image.png", 404, R"({"error":"no model named \"none\""})"},
      {"GET", "/v1/models/es/image.png?size=9", 400,
       R"({"error":"the picture takes no parameters"})"},
      {"GET", "/v1/models//image.png", 404,
       R"({"error":"no such path: \"/v1/models//image.png\""})"},
      {"GET", "/v1/models/a/b/image.png", 404,
       R"({"error":"no such path: \"/v1/models/a/b/image.png\""})"},
      {"GET", "/index.html", 404, R"({"error":"no such path: \"/index.html\""})"},
  };
  for (const Case& c : cases) {
    const Reply reply = ask(c.method, c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
    EXPECT_EQ(reply.content_type, "application/json") << c.target;
    if (c.status == 405) {
      EXPECT_EQ(reply.allow, "GET");
    }
  }
  // The API's own routes are answered as before.
  EXPECT_EQ(ask("GET", "/v1/models").body,
            served().api.answer({.method = "GET", .target = "/v1/models"}).body);
}

// The picture spans the window: the pixel whose centre has the lowest value
// is the ramp's first colour, the highest its last, and every pixel opaque.
TEST(SitePicture, IsAPngOfTheSurfacesValuesAtThePixelCentres) {
  const Reply reply = ask("GET", "/v1/models/es/image.png");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.content_type, "image/png");
  const Decoded png = decode(reply.body);
  const Window& w = served().surface.window();
  const PictureSize size = picture_size(w);
  ASSERT_EQ(png.width, size.columns);
  ASSERT_EQ(png.height, size.rows);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods 0. The
  // explicit length 5 is needed because the literal contains zero bytes.
  EXPECT_EQ(png.header.substr(8), std::string("\x08\x06\x00\x00\x00", 5));
  EXPECT_EQ(size.columns, PICTURE_SIDE);  // wider than high

  std::size_t lowest = 0, highest = 0;
  float low = std::numeric_limits<float>::infinity();
  float high = -low;
  for (std::size_t row = 0; row < size.rows; ++row) {
    for (std::size_t column = 0; column < size.columns; ++column) {
      // Row 0 is the northern edge, so latitude falls as row grows, and the 0.5 moves to the
      // pixel's centre: two rows over 40 to 44 are sampled at 43 and 41. double{} makes the
      // subtraction happen in double.
      const double lat = w.lat_max - (row + 0.5) / size.rows * (double{w.lat_max} - w.lat_min);
      const double lon =
          w.lon_min + (column + 0.5) / size.columns * (double{w.lon_max} - w.lon_min);
      const float v = served().surface.value(lat, lon).value();
      const std::size_t k = row * size.columns + column;
      // The strict comparisons keep the first pixel in row order among equal values.
      if (v < low) {
        low = v;
        lowest = k;
      }
      if (v > high) {
        high = v;
        highest = k;
      }
    }
  }
  // Turns a pixel index into an offset in rows, stepping over the filter bytes. With 800 columns a
  // row is 3201 bytes, so k = 801 (row 1, column 1) starts at 3201 + 1 + 4 = 3206.
  const auto pixel = [&](std::size_t k) {
    const std::size_t at = (k / size.columns) * (1 + 4 * size.columns) + 1 + 4 * (k % size.columns);
    return std::vector<int>(png.rows.begin() + at, png.rows.begin() + at + 4);
  };
  EXPECT_EQ(pixel(lowest), (std::vector<int>{68, 1, 84, 255}));
  EXPECT_EQ(pixel(highest), (std::vector<int>{253, 231, 37, 255}));
  // Filter 0 stores bytes unchanged. pixel() relies on this, as decode() undoes no filter.
  for (std::size_t row = 0; row < size.rows; ++row) {
    EXPECT_EQ(png.rows[row * (1 + 4 * size.columns)], 0) << "filter of row " << row;
  }
  // Drawn once: the same bytes again.
  EXPECT_EQ(ask("GET", "/v1/models/es/image.png").body, reply.body);
}

TEST(SitePicture, SizeFollowsTheExtentWithinItsBound) {
  struct Case {
    Window window;
    std::size_t columns;
    std::size_t rows;
  };
  // The longer side in degrees gets 800 pixels and the other its rounded share: 4 degrees by 14
  // give 800 * 4 / 14 = 228.6, so 229 rows. In the last case 0.001 / 360 * 800 rounds to 0 and is
  // raised to 1.
  const Case cases[] = {
      {{40, 44, -10, 4}, 800, 229},
      {{-90, 90, 0, 10}, 44, 800},
      {{0, 1, 0, 1}, 800, 800},
      {{0, 0.001F, -180, 180}, 800, 1},  // never less than a pixel
  };
  for (const Case& c : cases) {
    const PictureSize size = picture_size(c.window);
    EXPECT_EQ(size.columns, c.columns);
    EXPECT_EQ(size.rows, c.rows);
  }
}

TEST(Png, TransparentPixelsAndItsSizeChecks) {
  // Two pixels, one nearly and one fully transparent. The expected row shows the colours stored as
  // given, not multiplied by alpha, after a filter byte of 0.
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 0, 0, 0, 0};
  const Decoded png = decode(png_rgba(2, 1, rgba));
  EXPECT_EQ(png.width, 2U);
  EXPECT_EQ(png.height, 1U);
  EXPECT_EQ(png.rows, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0, 0, 0, 0}));
  // Eight bytes are given where one pixel needs four.
  EXPECT_THROW(png_rgba(1, 1, rgba), std::invalid_argument);
  // The empty buffer does match 0 x 2 pixels, so it is the zero width itself that must be refused.
  EXPECT_THROW(png_rgba(0, 2, {}), std::invalid_argument);
}

}  // namespace
}  // namespace zolvek::serve
