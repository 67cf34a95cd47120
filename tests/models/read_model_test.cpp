// Every kind of model file read back node by node: the geometry, the values
// from south to north, the holes; the same nodes as GDAL's own
// gdallocationinfo reads them; the files refused, one line each; which files
// are left to the text grid's reader.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "models/model_files.h"
#include "support/folder.h"

namespace zolvek::models_test {
namespace {

using models::Kind;
using models::ModelError;
using Reason = models::ModelError::Reason;

// Names the cases of a table by their `name`.
struct ByName {
  // Works for any table whose cases have a name. GoogleTest wants the names unique within a table
  // and made of letters, digits and underscores.
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

// The sizes are asserted before the loop indexes the values; such a failure leaves this helper,
// not the test that called it. With a tolerance of 0 EXPECT_NEAR asks for equality, which the
// values allow because their fraction of 0.125 is exact in binary. A hole has to come back as NaN.
void expect_small(const models::Raster& raster, double tolerance) {
  const models::Geometry& g = raster.geometry;
  ASSERT_EQ(g.columns, SMALL.columns);
  ASSERT_EQ(g.rows, SMALL.rows);
  EXPECT_NEAR(g.lat0, SMALL.lat0, 1e-12);
  EXPECT_NEAR(g.lon0, SMALL.lon0, 1e-12);
  EXPECT_NEAR(g.dlat, SMALL.dlat, 1e-12);
  EXPECT_NEAR(g.dlon, SMALL.dlon, 1e-12);
  ASSERT_EQ(raster.values.size(), SMALL.nodes());
  for (int row = 0; row < g.rows; ++row) {
    for (int column = 0; column < g.columns; ++column) {
      const double value = raster.value(column, row);
      if (is_hole(column, row)) {
        EXPECT_TRUE(std::isnan(value)) << "column " << column << ", row " << row;
      } else {
        EXPECT_NEAR(value, small_value(column, row), tolerance)
            << "column " << column << ", row " << row;
      }
    }
  }
}

// A model written by GDAL under its driver's extension; the test reads a
// copy without it, so that only the content can tell the kind.
struct GdalCase {
  const char* name;
  const char* extension;
  Writing writing;
  Kind kind;
  double tolerance;
};

// Where no scale is given, the stored sample is the value itself and the tolerance can be 0. BYN
// stores whole numbers of value / 0.001: 0.125 becomes 125 and the hole 9999000, and the
// multiplication on reading may round, hence 1e-12.
const GdalCase GDAL_CASES[] = {
    {"gtx", "gtx", {.driver = "GTX", .type = GDT_Float32, .nodata = -88.8888}, Kind::gtx, 0.0},
    {"geotiff_area", "tif", {.driver = "GTiff"}, Kind::geotiff, 0.0},
    {"geotiff_point", "tif", {.driver = "GTiff", .point = true}, Kind::geotiff, 0.0},
    {"geotiff_south_first", "tif", {.driver = "GTiff", .south_up = true}, Kind::geotiff, 0.0},
    {"geotiff_single", "tif", {.driver = "GTiff", .type = GDT_Float32}, Kind::geotiff, 0.0},
    {"netcdf", "nc", {.driver = "netCDF"}, Kind::netcdf, 0.0},
    {"arc_ascii", "asc", {.driver = "AAIGrid"}, Kind::arc_ascii, 0.0},
    // BYN's own no-data, 9999 m at its factor of 1000 per metre.
    {"byn",
     "byn",
     {.driver = "BYN", .type = GDT_Int32, .nodata = 9999000.0, .scale = 0.001},
     Kind::byn,
     1e-12},
};

class GdalFiles : public testing::TestWithParam<GdalCase> {
 protected:
  // GoogleTest makes a new fixture for each test, so each case writes into a folder of its own.
  test_support::Folder folder{"models"};
  std::filesystem::path original() const {
    return folder.path() / (std::string("model.") + GetParam().extension);
  }
  std::filesystem::path renamed() const { return folder.path() / "model"; }
  void SetUp() override {
    // The driver writes under its usual extension first, and the copy then drops it. Both files
    // stay, since the test with gdallocationinfo reads the first.
    write_small(original(), GetParam().writing);
    std::filesystem::copy_file(original(), renamed());
  }
};

TEST_P(GdalFiles, EveryNodeAtItsPlaceFromTheContentAlone) {
  const models::Raster raster = models::read_model(renamed());
  EXPECT_EQ(raster.kind, GetParam().kind);
  EXPECT_EQ(raster.band, 1);
  EXPECT_FALSE(models::is_text_grid(renamed()));
  expect_small(raster, GetParam().tolerance);
}

// gdallocationinfo's value at (longitude, latitude), or NaN when it gives none.
double located(const std::filesystem::path& file, double lon, double lat) {
  char command[4096];
  // Seventeen significant digits carry a double exactly, and longitude goes before latitude. Error
  // messages are discarded, so a failed call leaves no output to parse.
  std::snprintf(command, sizeof command, "'%s' -valonly -wgs84 '%s' %.17g %.17g 2>/dev/null",
                ZOLVEK_GDALLOCATIONINFO, file.c_str(), lon, lat);
  FILE* pipe = ::popen(command, "r");
  if (pipe == nullptr) return NAN;
  double value = NAN;
  // Without a number in the output the value goes back to NaN, which fails the comparisons of the
  // caller.
  if (std::fscanf(pipe, "%lf", &value) != 1) value = NAN;
  ::pclose(pipe);
  return value;
}

TEST_P(GdalFiles, NodesWhereGdallocationinfoFindsThem) {
  if (std::string(ZOLVEK_GDALLOCATIONINFO).empty()) {
    GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  }
  const models::Raster raster = models::read_model(original());
  const models::Geometry& g = raster.geometry;
  const int nodes[][2] = {{0, 0}, {g.columns - 1, g.rows - 1}, {3, 2}, {HOLE_COLUMN, HOLE_ROW}};
  const Writing& writing = GetParam().writing;
  for (const auto& [column, row] : nodes) {
    const double found = located(original(), g.longitude(column), g.latitude(row));
    // A file of singles holds the no-data number rounded to single, so -88.8888 has to be rounded
    // the same way before it is compared with what gdallocationinfo prints.
    const double stored = writing.type == GDT_Float32
                              ? static_cast<double>(static_cast<float>(writing.nodata))
                              : writing.nodata;
    if (is_hole(column, row)) {
      EXPECT_TRUE(std::isnan(raster.value(column, row)));
      EXPECT_FLOAT_EQ(found, stored);
    } else {
      // gdallocationinfo is taken to print the stored sample, so the scale is applied here: for
      // BYN at column 3, row 2, 23125 x 0.001 = 23.125. Elsewhere the scale is 1.
      EXPECT_NEAR(raster.value(column, row), found * writing.scale, 1e-12)
          << "column " << column << ", row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GdalFiles, testing::ValuesIn(GDAL_CASES), ByName());

std::string crlf(const std::string& text) {
  std::string lines;
  for (const char c : text) lines += c == '\n' ? "\r\n" : std::string(1, c);
  return lines;
}

// Bounds, spacing and counts have to agree, as for SMALL: (41.5 - 40) / 0.5 + 1 = 4 rows and (11 -
// 10) / 0.25 + 1 = 5 columns. A change to one of them alone makes this a header to refuse.
const std::string ISG_2_HEADER = R"(A model for the tests: comment lines come first
begin_of_head ================================================
model name     : TEST
model year     : 2026
data type      : geoid
data units     : meters
data format    : grid
data ordering  : N-to-S, W-to-E
ref ellipsoid  : GRS80
coord type     : geodetic
coord units    : deg
map projection : ---
EPSG code      : 7912
lat min        =    40.000000
lat max        =    41.500000
lon min        =    10.000000
lon max        =    11.000000
delta lat      =     0.500000
delta lon      =     0.250000
nrows          =            4
ncols          =            5
nodata         =   -9999.0000
ISG format     =          2.0
end_of_head ==================================================
)";

// Replaces the first occurrence only, in a copy of the text. If from does not occur, find gives
// npos and replace throws std::out_of_range, so a case cannot run on an unchanged header by
// mistake.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// The same header in degrees, minutes and seconds.
std::string in_dms(std::string text) {
  const std::pair<const char*, const char*> lines[] = {
      {"coord units    : deg", "coord units    : dms"},
      {"40.000000", "40°00'00\""},
      {"41.500000", "41°30'00\""},
      {"10.000000", "10°00'00\""},
      {"11.000000", "11°00'00\""},
      {"0.500000", "0°30'00\""},
      {"0.250000", "0°15'00\""},
  };
  // The replacements run in order, each on the result of the one before. They stand for the same
  // numbers: 41°30' is 41.5 and 0°15' is 0.25.
  for (const auto& [from, to] : lines) text = replaced(text, from, to);
  return text;
}

// Arc/Info ASCII grids written by hand: the lower-left corner of the cells
// (the nodes half a cell in) or the lower-left node itself.
const std::string ARC_CORNER =
    "ncols 5\nnrows 4\nxllcorner 9.875\nyllcorner 39.75\n"
    "dx 0.25\ndy 0.5\nNODATA_value -9999\n";
// Names the same nodes as the corner form: 9.875 + 0.25 / 2 = 10 and 39.75 + 0.5 / 2 = 40. The
// keywords are in capitals here, so their case must not matter.
const std::string ARC_CENTRE =
    "NCOLS 5\nNROWS 4\nXLLCENTER 10\nYLLCENTER 40\n"
    "DX 0.25\nDY 0.5\nNODATA_VALUE -9999\n";

struct TextCase {
  const char* name;
  std::string text;
  Kind kind;
};

// The strings above have to be defined before this table, since it is built from them while the
// program starts. All the cases describe SMALL. The values are written with six decimals, which
// keep 0.125 exactly, so the tests can ask for equality.
const TextCase TEXT_CASES[] = {
    {"isg_2", ISG_2_HEADER + rows_north_first("-9999.0000"), Kind::isg},
    {"isg_2_dms", in_dms(ISG_2_HEADER) + rows_north_first("-9999"), Kind::isg},
    {"isg_1", ISG_1_HEADER + rows_north_first("-9999"), Kind::isg},
    {"isg_nan_hole", ISG_1_HEADER + rows_north_first("nan"), Kind::isg},
    {"isg_crlf", crlf(ISG_2_HEADER + rows_north_first("-9999.0000")), Kind::isg},
    {"arc_corner", ARC_CORNER + rows_north_first("-9999"), Kind::arc_ascii},
    {"arc_centre", ARC_CENTRE + rows_north_first("-9999"), Kind::arc_ascii},
};

class TextFiles : public testing::TestWithParam<TextCase> {};

TEST_P(TextFiles, EveryNodeAtItsPlace) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "model.dat";
  write_text(file, GetParam().text);
  EXPECT_FALSE(models::is_text_grid(file));
  const models::Raster raster = models::read_model(file);
  EXPECT_EQ(raster.kind, GetParam().kind);
  expect_small(raster, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextFiles, testing::ValuesIn(TEXT_CASES), ByName());

// Coordinate variables from south to north, as NetCDF files mostly hold them.
TEST(NetcdfAxes, EvenCoordinatesGiveTheirNodes) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "even.nc";
  write_netcdf_axes(file, {40.0, 40.5, 41.0, 41.5}, {10.0, 10.25, 10.5, 10.75, 11.0});
  const models::Raster raster = models::read_model(file);
  // Equality without a tolerance works because the coordinates and their steps of 0.5 and 0.25 are
  // exact in binary.
  EXPECT_EQ(raster.geometry, SMALL);
}

// Reads of every kind from many threads at once give what one read gives.
TEST(Threads, ReadsAtOnceAgree) {
  const test_support::Folder folder("models");
  std::vector<std::filesystem::path> files;
  for (const GdalCase& c : GDAL_CASES) {
    // Named after the case, because several cases share the extension tif and would overwrite one
    // another.
    files.push_back(folder.path() / (std::string(c.name) + "." + c.extension));
    write_small(files.back(), c.writing);
  }
  files.push_back(folder.path() / "model.isg");
  write_text(files.back(), ISG_2_HEADER + rows_north_first("-9999.0000"));
  std::vector<models::Raster> alone;
  for (const auto& file : files) alone.push_back(models::read_model(file));

  constexpr int THREADS = 8;
  std::vector<int> disagreements(THREADS, 0);
  {
    // A jthread joins when it is destroyed, so leaving this block waits for all the threads before
    // their counts are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          for (std::size_t f = 0; f < files.size(); ++f) {
            // Each thread starts at another of the nine files, thread 7 with 7, 8, 0, 1 and so on,
            // so different kinds are likely to be read at the same moment.
            const std::size_t k = (f + static_cast<std::size_t>(t)) % files.size();
            const models::Raster raster = models::read_model(files[k]);
            const bool same =
                raster.geometry == alone[k].geometry &&
                std::equal(raster.values.begin(), raster.values.end(), alone[k].values.begin(),
                           alone[k].values.end(), [](double a, double b) {
                             // The holes are NaN, which == would report as a difference.
                             return a == b || (std::isnan(a) && std::isnan(b));
                           });
            // Each thread counts in its own element, so the counters need no lock.
            if (!same) ++disagreements[static_cast<std::size_t>(t)];
          }
        }
      });
    }
  }
  EXPECT_EQ(std::count(disagreements.begin(), disagreements.end(), 0), THREADS);
}

TEST(Bands, TheChosenBandIsRead) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "bands.tif";
  write_small(file, {.driver = "GTiff", .bands = 3});
  const models::Raster raster = models::read_model(file, {.band = 2});
  EXPECT_EQ(raster.band, 2);
  // Band 2 lies 100 above the first band, so this node gives 0.125 + 100 = 100.125 and the far
  // corner 34.125 + 100 = 134.125.
  EXPECT_EQ(raster.value(0, 0), small_value(0, 0) + 100.0);
  EXPECT_EQ(raster.value(4, 3), small_value(4, 3) + 100.0);
  EXPECT_TRUE(std::isnan(raster.value(HOLE_COLUMN, HOLE_ROW)));
}

// A refusal: the file the case writes in `folder` (its path returned), the
// options, the reason and a part of the message.
struct Refusal {
  const char* name;
  // Runs inside the test and not when the table is built, so the file is written into a folder of
  // that test.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> write;
  models::ReadOptions options;
  Reason reason;
  const char* says;
};

std::filesystem::path small_file(const std::filesystem::path& folder, const char* name,
                                 const Writing& writing) {
  write_small(folder / name, writing);
  return folder / name;
}

std::filesystem::path text_file(const std::filesystem::path& folder, const std::string& text) {
  write_text(folder / "model.dat", text);
  return folder / "model.dat";
}

// Text files run from north to south, so the hole is the 13th of the 20 values: rows 3 and 2 give
// ten, then come columns 0 and 1 of row 1. An x there is reported as value 13, and an infinity as
// row 2 from the south, column 3 from the west, counted from one.
const Refusal REFUSALS[] = {
    {"missing",
     [](const auto& f) { return f / "absent.gtx"; },
     {},
     Reason::cannot_open,
     "cannot be opened: no such file"},
    {"folder", [](const auto& f) { return f; }, {}, Reason::cannot_open, "is a folder"},
    {"text_grid",
     [](const auto& f) { return text_file(f, "1.5\n2.5\n"); },
     {},
     Reason::not_a_grid,
     "not a grid file"},
    {"projected",
     [](const auto& f) { return small_file(f, "utm.tif", {.driver = "GTiff", .epsg = 32632}); },
     {},
     Reason::projected,
     "WGS 84 / UTM zone 32N (EPSG:32632)"},
    {"several_bands",
     [](const auto& f) { return small_file(f, "bands.tif", {.driver = "GTiff", .bands = 3}); },
     {},
     Reason::several_bands,
     "holds 3 bands: choose one"},
    {"band_beyond",
     [](const auto& f) { return small_file(f, "bands.tif", {.driver = "GTiff", .bands = 3}); },
     {.band = 4},
     Reason::no_such_band,
     "has no band 4 (it holds 3)"},
    {"isg_band_beyond",
     [](const auto& f) { return text_file(f, ISG_1_HEADER + rows_north_first("1")); },
     {.band = 2},
     Reason::no_such_band,
     "has no band 2"},
    {"rotated",
     [](const auto& f) {
       // The term of 0.01 makes the longitude depend on the row, which no pair of even axes can
       // express.
       return small_file(f, "rotated.tif", {.driver = "GTiff", .rotation = 0.01});
     },
     {},
     Reason::uneven_spacing,
     "rotated"},
    {"not_georeferenced",
     [](const auto& f) {
       return small_file(f, "image.tif", {.driver = "GTiff", .georeferenced = false});
     },
     {},
     Reason::not_a_grid,
     "no georeferencing"},
    {"infinite",
     [](const auto& f) {
       // The hole is written as infinity and not declared as no-data, so the reader meets it as a
       // value. It lies in row 1, at latitude 40 + 0.5 = 40.5.
       return small_file(f, "inf.tif",
                         {.driver = "GTiff", .nodata = HUGE_VAL, .set_nodata = false});
     },
     {},
     Reason::infinite_value,
     "an infinite value at the node of latitude 40.5"},
    {"isg_infinite",
     [](const auto& f) { return text_file(f, ISG_1_HEADER + rows_north_first("inf")); },
     {},
     Reason::infinite_value,
     "row 2 from the south, column 3 from the west"},
    {"netcdf_uneven",
     [](const auto& f) {
       // The last step is 0.7 where the others are 0.5.
       write_netcdf_axes(f / "uneven.nc", {40.0, 40.5, 41.0, 41.7},
                         {10.0, 10.25, 10.5, 10.75, 11.0});
       return f / "uneven.nc";
     },
     {},
     Reason::uneven_spacing,
     "its latitudes or longitudes are not evenly spaced"},
    {"isg_bounds_disagree",
     [](const auto& f) {
       // (41.6 - 40) / 0.5 is 3.2 steps, where four rows need exactly 3.
       return text_file(
           f, replaced(ISG_1_HEADER, "lat max = 41.5", "lat max = 41.6") + rows_north_first("1"));
     },
     {},
     Reason::uneven_spacing,
     "lat min, lat max, delta lat and nrows disagree"},
    {"isg_sparse",
     [](const auto& f) {
       return text_file(f, replaced(ISG_2_HEADER, "data format    : grid", "data format : sparse") +
                               rows_north_first("1"));
     },
     {},
     Reason::not_a_grid,
     "ISG data format \"sparse\", not a grid"},
    {"isg_projected",
     [](const auto& f) {
       return text_file(f, replaced(replaced(ISG_2_HEADER, "coord type     : geodetic",
                                             "coord type : projected"),
                                    "map projection : ---", "map projection : UTM 33N") +
                               rows_north_first("1"));
     },
     {},
     Reason::projected,
     "map projection UTM 33N, EPSG code 7912"},
    {"isg_too_few_values",
     [](const auto& f) { return text_file(f, ISG_1_HEADER + "1 2 3\n"); },
     {},
     Reason::not_a_grid,
     "holds 3 values, not nrows x ncols = 20"},
    {"isg_too_many_values",
     [](const auto& f) { return text_file(f, ISG_1_HEADER + rows_north_first("1") + "7\n"); },
     {},
     Reason::not_a_grid,
     "more values than nrows x ncols = 20"},
    {"isg_not_a_number",
     [](const auto& f) { return text_file(f, ISG_1_HEADER + rows_north_first("x")); },
     {},
     Reason::not_a_grid,
     "value 13 is not a number"},
    {"isg_no_end_of_head",
     [](const auto& f) { return text_file(f, replaced(ISG_1_HEADER, "end_of_head", "")); },
     {},
     Reason::not_a_grid,
     "without end_of_head"},
    {"isg_no_nrows",
     [](const auto& f) {
       return text_file(f, replaced(ISG_1_HEADER, "nrows = 4", "") + rows_north_first("1"));
     },
     {},
     Reason::not_a_grid,
     "has no \"nrows\""},
};

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, OneLineNamingTheFile) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = GetParam().write(folder.path());
  try {
    models::read_model(file, GetParam().options);
    // Reached when no exception comes. An exception of another type is not caught here and fails
    // the test too.
    FAIL() << "read";
  } catch (const ModelError& error) {
    const std::string message = error.what();
    EXPECT_EQ(error.reason(), GetParam().reason) << message;
    // rfind from position 0 can match only at the start, so the message has to begin with the
    // path.
    EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Refusals, testing::ValuesIn(REFUSALS), ByName());

// Which files the text grid's reader gets: all that no kind's signature
// claims, and every file whose first character that is not blank can begin
// a number.
struct Claim {
  const char* name;
  std::string text;
  bool text_grid;
};

// The first character that is not blank outweighs what follows: with 1.5 in front, even a whole
// ISG header leaves the file a text grid. The last case starts with a word instead, and its header
// is found behind the comment line. The Arc/Info case holds no values, as its header is enough.
const Claim CLAIMS[] = {
    {"numbers", "1.5\n2.5\n", true},
    {"blank_lines_first", "\n \t\r\n-3.25\n", true},
    {"xyz_like_rows", "10 40 1.5\n10.25 40 2.5\n10.5 40 3.5\n", true},
    {"empty_value_first", ",\n5\n", true},
    {"slash_first", "/\n5\n", true},
    {"number_before_an_isg_head", "1.5\n" + ISG_1_HEADER, true},
    {"words", "not a number\n", true},
    {"empty", "", true},
    {"arc_ascii", ARC_CORNER, false},
    {"isg_after_comments", ISG_2_HEADER, false},
};

class TextGridRule : public testing::TestWithParam<Claim> {};

TEST_P(TextGridRule, ClaimedByContent) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "ZOLVEK.dat";
  write_text(file, GetParam().text);
  EXPECT_EQ(models::is_text_grid(file), GetParam().text_grid);
}

INSTANTIATE_TEST_SUITE_P(Files, TextGridRule, testing::ValuesIn(CLAIMS), ByName());

TEST(TextGridRule, AMissingFileIsLeftToTheTextGridReader) {
  EXPECT_TRUE(models::is_text_grid("/nonexistent/ZOLVEK.dat"));
}

// GDAL opens a text grid as a raw raster once a header file lies beside it;
// the rule never lets it.
TEST(TextGridRule, AHeaderBesideATextGridDoesNotMakeItARaster) {
  const test_support::Folder folder("models");
  const std::filesystem::path file = folder.path() / "ZOLVEK.dat";
  // Sixteen bytes, just what the header beside it describes: 2 samples x 2 lines x 4 bytes of a
  // single. GDAL can therefore take the text for binary data.
  write_text(file, "1.0\n2.0\n3.0\n4.0\n");
  write_text(folder.path() / "ZOLVEK.hdr",
             "ENVI\nsamples = 2\nlines = 2\nbands = 1\nheader offset = 0\ndata type = 4\n"
             "interleave = bsq\nbyte order = 0\n");
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const Dataset claimed(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
  CPLPopErrorHandler();
  ASSERT_TRUE(claimed) << "GDAL no longer opens the text as a raster: the case shows nothing";
  EXPECT_TRUE(models::is_text_grid(file));
  // read_model has to refuse the file by the same rule, although GDAL itself would open it.
  EXPECT_THROW(models::read_model(file), ModelError);
}

}  // namespace
}  // namespace zolvek::models_test
