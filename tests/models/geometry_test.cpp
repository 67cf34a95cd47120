// The geometry a text grid takes from the command line, the longitude cover
// of global models, EGM96 of proj-data read node by node against its own
// bytes, and zolvek-export's Geodetic TIFF read back into the grid it came
// from.
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "grid/grid.h"
#include "models/models.h"
#include "support/folder.h"

#ifdef ZOLVEK_EXPORT_GRIDS
#include "export/geotiff.h"
#endif

namespace zolvek::models_test {
namespace {

using models::Geometry;

struct GeometryCase {
  const char* text;
  Geometry geometry;  // when `error` is empty
  const char* error;  // a part of the message
};

// The numbers are columns, rows, first latitude and longitude, then the spacing in latitude and in
// longitude. With five fields the longitude spacing takes that of the latitude, 0.025 in the first
// row. A trailing comma is no omission: it gives an empty DLON, which is refused, and so are
// blanks around a number.
const GeometryCase GEOMETRIES[] = {
    {"560,160,40,-10,0.025", {560, 160, 40.0, -10.0, 0.025, 0.025}, ""},
    {"1440,721,-90,-180,0.25,0.5", {1440, 721, -90.0, -180.0, 0.25, 0.5}, ""},
    {"5,4,4e1,1e1,5e-1", {5, 4, 40.0, 10.0, 0.5, 0.5}, ""},
    {"", {}, "is not COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON]"},
    {"5,4,40,10", {}, "is not COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON]"},
    {"5,4,40,10,0.5,0.5,1", {}, "is not COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON]"},
    {"0,4,40,10,0.5", {}, "COLUMNS \"0\" is not a positive whole number"},
    {"5,-4,40,10,0.5", {}, "ROWS \"-4\" is not a positive whole number"},
    {"5.5,4,40,10,0.5", {}, "COLUMNS \"5.5\" is not a positive whole number"},
    {" 5,4,40,10,0.5", {}, "COLUMNS \" 5\" is not a positive whole number"},
    {"99999999999,4,40,10,0.5", {}, "COLUMNS"},
    {"5,4,x,10,0.5", {}, "LAT0 \"x\" is not a finite number"},
    {"5,4,nan,10,0.5", {}, "LAT0 \"nan\" is not a finite number"},
    {"5,4,40,inf,0.5", {}, "LON0 \"inf\" is not a finite number"},
    {"5,4,40,10,0", {}, "DLAT \"0\" is not a positive finite spacing"},
    {"5,4,40,10,-0.5", {}, "DLAT \"-0.5\" is not a positive finite spacing"},
    {"5,4,40,10,0.5,inf", {}, "DLON \"inf\" is not a positive finite spacing"},
    {"5,4,40,10,0.5,", {}, "DLON \"\" is not a positive finite spacing"},
    {"5,4,40,10,0.5 ", {}, "DLAT \"0.5 \" is not a positive finite spacing"},
};

class GeometryText : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryText, ParsedOrRefused) {
  const auto parsed = models::parse_geometry(GetParam().text);
  if (std::string(GetParam().error).empty()) {
    // The message after << is evaluated only on failure, when the variant does hold the string, so
    // the std::get there does not throw.
    ASSERT_TRUE(std::holds_alternative<Geometry>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<Geometry>(parsed), GetParam().geometry);
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_NE(std::get<std::string>(parsed).find(GetParam().error), std::string::npos)
        << std::get<std::string>(parsed);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryText, testing::ValuesIn(GEOMETRIES));

TEST(LongitudeWrap, WholeCircleWithOrWithoutTheRepeatedColumn) {
  // circle is the number of distinct columns round the globe, or 0 where the columns do not close
  // it. 1440 x 0.25 is 360 degrees; 1441 columns repeat the first meridian at the end and still
  // give 1440, while 1439 leave a gap and 1442 repeat two columns.
  const struct {
    int columns;
    double dlon;
    int circle;
  } cases[] = {
      {1440, 0.25, 1440},
      {1441, 0.25, 1440},
      {1439, 0.25, 0},
      {1442, 0.25, 0},
      {8640, 1.0 / 24, 8640},
      {43201, 1.0 / 120, 43200},
      {560, 0.02500000037252903, 0},
      {2, 360.0, 1},
  };
  for (const auto& c : cases) {
    // This structure takes the longitude spacing before the latitude spacing, the reverse of
    // Geometry, so the order of the last two numbers matters.
    EXPECT_EQ(grid::circle_columns({c.columns, 10, 0.0, -180.0, c.dlon, 1.0}), c.circle)
        << c.columns << " columns at " << c.dlon;
  }
}

// EGM96 at 15': its header and its big-endian singles read here on their
// own, south to north, against the reader's grid at every node.
TEST(Egm96, EveryNodeAsTheFileHoldsIt) {
  const std::filesystem::path file = "/usr/share/proj/egm96_15.gtx";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is missing: install proj-data";
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // The first byte is the highest: the bytes 0x12 0x34 give 0x12 after one turn and 0x1234 after
  // two. The result does not depend on the byte order of the machine.
  const auto big_endian = [&](std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
  };

  const models::Raster raster = models::read_model(file);
  const Geometry& g = raster.geometry;
  EXPECT_EQ(raster.kind, models::Kind::gtx);
  // Both poles have a row, 180 / 0.25 + 1 = 721, while the meridian of 180 degrees has one column,
  // 360 / 0.25 = 1440.
  EXPECT_EQ(g, (Geometry{1440, 721, -90.0, -180.0, 0.25, 0.25}));
  EXPECT_EQ(g.latitude(0), std::bit_cast<double>(big_endian(0, 8)));
  EXPECT_EQ(g.longitude(0), std::bit_cast<double>(big_endian(8, 8)));
  EXPECT_EQ(grid::circle_columns({g.columns, g.rows, g.lat0, g.lon0, g.dlon, g.dlat}), 1440);
  // A header of 40 bytes and 4 for each node: 40 + 4 x 1440 x 721 = 4153000. A shorter file stops
  // the test here, before the loop would read past its end.
  ASSERT_EQ(bytes.size(), 40 + 4 * g.nodes());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < g.nodes(); ++k) {
    const float stored =
        std::bit_cast<float>(static_cast<std::uint32_t>(big_endian(40 + 4 * k, 4)));
    // The hole's number has to be compared as a single, because the double -88.8888 is another
    // number than the stored one.
    const double expected = stored == -88.8888f ? NAN : stored;
    const double value = raster.values[k];
    if (!(value == expected || (std::isnan(value) && std::isnan(expected)))) ++differ;
  }
  EXPECT_EQ(differ, 0u);
  // The nodes at 0 N, 0 E and 0 N, 0.25 E, as gdallocationinfo reads them.
  EXPECT_NEAR(raster.value(720, 360), 17.1615791320801, 1e-12);
  // Column 721 lies at -180 + 721 x 0.25 = 0.25 E and row 360 at -90 + 360 x 0.25 = 0 N.
  EXPECT_NEAR(raster.value(721, 360), 17.0796718597412, 1e-12);
}

#ifdef ZOLVEK_EXPORT_GRIDS
// zolvek-export's writer puts the nodes on the points of a Geodetic TIFF
// (PixelIsPoint, the tie point on the north-west node): read back, the grid
// is the lattice it came from.
TEST(ExportedGrids, ReadBackAsTheLatticeTheyCameFrom) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "exported.tif";
  Lattice lattice;
  // The steps of 1/8 and 1/16 degree are exact in binary, so the lattice's own coordinates carry
  // no rounding.
  for (int j = 0; j < 6; ++j) lattice.lat.push_back(40.0 + 0.125 * j);
  for (int i = 0; i < 9; ++i) lattice.lon.push_back(-10.0 + 0.0625 * i);
  for (std::size_t k = 0; k < lattice.lat.size() * lattice.lon.size(); ++k) {
    // The sine changes from node to node, so rows or columns swapped or reversed on the way would
    // show.
    lattice.values.push_back(static_cast<float>(std::sin(0.1 * static_cast<double>(k))));
  }
  const export_grid::GridLabels labels{export_grid::GEOID_UNDULATION, 4326,  "test", "",
                                       "2027:01:02 00:00:00",         "test"};
  ASSERT_TRUE(export_grid::write_geotiff(file.string(), lattice, labels));

  const models::Raster raster = models::read_model(file);
  const Geometry& g = raster.geometry;
  EXPECT_EQ(raster.kind, models::Kind::geotiff);
  ASSERT_EQ(g.columns, 9);
  ASSERT_EQ(g.rows, 6);
  EXPECT_NEAR(g.lat0, 40.0, 1e-12);
  EXPECT_NEAR(g.lon0, -10.0, 1e-12);
  EXPECT_NEAR(g.latitude(5), lattice.lat.back(), 1e-12);
  EXPECT_NEAR(g.longitude(8), lattice.lon.back(), 1e-12);
  for (int row = 0; row < g.rows; ++row) {
    for (int column = 0; column < g.columns; ++column) {
      // The raster takes the column first and the lattice the row.
      EXPECT_EQ(raster.value(column, row),
                static_cast<double>(
                    lattice.value(static_cast<std::size_t>(row), static_cast<std::size_t>(column))))
          << "column " << column << ", row " << row;
    }
  }
}
#endif

}  // namespace
}  // namespace zolvek::models_test
