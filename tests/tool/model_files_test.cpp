// zolvek -g on model files: each kind answered as the model loaded in this
// process answers, the text grid by name as the run without arguments,
// --geometry, --band, --orders, -d, the refusals, and EGM96 of proj-data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "loading/loading.h"
#include "models/model_files.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "records/write/wide_answers.h"
#include "spline/surface.h"
#include "spline/window_values.h"
#include "support/expected.h"
#include "support/run_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using models_test::SMALL;
using models_test::small_value;
using models_test::Writing;
using test_support::Outcome;

const char* const TOOL = ZOLVEK_EXE;
const fs::path EGM96 = "/usr/share/proj/egm96_15.gtx";

// SMALL with no hole: the node that model_files.h makes a hole holds its
// value, not declared as no-data.
Writing without_hole(const char* driver) {
  Writing writing{};
  writing.driver = driver;
  writing.type = GDT_Float32;  // the only type of GTX; every value is exact in it
  writing.nodata = small_value(models_test::HOLE_COLUMN, models_test::HOLE_ROW);
  writing.set_nodata = false;
  return writing;
}

// The model of `file`, as the options --band, --orders and --geometry give it.
loading::Source source_of(const fs::path& file, int band = 0, loading::Orders orders = {},
                          std::optional<grid::Geometry> geometry = std::nullopt) {
  loading::Source source;
  source.file = file.string();
  source.band = band;
  source.orders = orders;
  source.geometry = geometry;
  return source;
}

// The model written by GDAL under a name ending in .gtx (GDAL's GTX driver
// takes no other, the others take any), then renamed to `file`: the tool
// knows the kind by the content alone.
void write_model(const fs::path& file, const Writing& writing) {
  const fs::path written = file.string() + ".gtx";
  models_test::write_small(written, writing);
  fs::rename(written, file);
}

// One query a record, latitude first.
struct Query {
  double lat, lon;
};

std::string query_text(const std::vector<Query>& queries) {
  std::string text;
  for (const auto& [lat, lon] : queries) {
    char line[64];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", lat, lon);
    text += line;
  }
  return text;
}

// Every node of SMALL, and the points halfway between neighbouring nodes.
std::vector<Query> small_queries() {
  std::vector<Query> queries;
  for (int row = 0; row < SMALL.rows; ++row) {
    for (int column = 0; column < SMALL.columns; ++column) {
      queries.push_back({SMALL.latitude(row), SMALL.longitude(column)});
      if (row + 1 < SMALL.rows && column + 1 < SMALL.columns) {
        queries.push_back(
            {SMALL.latitude(row) + SMALL.dlat / 2, SMALL.longitude(column) + SMALL.dlon / 2});
      }
    }
  }
  return queries;
}

// The wide records (LF ended, 3 decimals) of the model that this process
// loads from `source`: what the tool must write for the same model.
std::string loaded_answers(const loading::Source& source, const std::vector<Query>& queries) {
  records::Context context;
  const records::Bound bound(context);
  const loading::Loaded loaded = loading::load(source);
  const spline::Surface surface(loaded.model);
  std::vector<double> LAT, LON;
  for (const auto& [lat, lon] : queries) {
    LAT.push_back(lat);
    LON.push_back(lon);
  }
  std::vector<float> VAL(queries.size());
  spline::SearchHint hint;
  spline::window_values(surface, loaded.model.window(), spline::NaNCoordinate::Outside, LAT, LON,
                        VAL, std::numeric_limits<float>::quiet_NaN(), hint);
  std::string text(queries.size() * (records::wide_answers::record_length(3) + 1), '\0');
  char* end = records::wide_answers::put_answers(text.data(), LAT, LON, VAL, 3, "\n");
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

// The values of the answer records, in their order.
std::vector<double> answer_values(const std::string& answers) {
  std::vector<double> values;
  std::istringstream lines(answers);
  for (std::string line; std::getline(lines, line);) {
    values.push_back(std::strtod(line.substr(line.find_last_of(' ') + 1).c_str(), nullptr));
  }
  return values;
}

class ModelFiles : public test_support::RunFolder {
 protected:
  // zolvek -g `model` with the options on the queries, answers on standard
  // output with LF ends.
  Outcome answer(const fs::path& model, const std::vector<Query>& queries,
                 std::vector<std::string> options = {}) {
    write("q.dat", query_text(queries));
    std::vector<std::string> args = {"-g", model.string(), "-i", "q.dat", "-o", "-", "--lf"};
    args.insert(args.end(), options.begin(), options.end());
    return run(TOOL, args);
  }
};

struct Kind {
  const char* name;
  const char* driver;  // GDAL's, or nullptr for an ISG file written as text
};

TEST_F(ModelFiles, EveryKindAnswersAsTheModelLoadedInProcess) {
  const Kind kinds[] = {
      {"GTX", "GTX"}, {"GeoTIFF", "GTiff"}, {"NetCDF", "netCDF"}, {"ISG", nullptr}};
  const std::vector<Query> queries = small_queries();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path model = path(std::string("model-") + kind.name);  // no telling extension
    if (kind.driver != nullptr) {
      write_model(model, without_hole(kind.driver));
    } else {
      write(model.filename().string(),
            models_test::ISG_1_HEADER + models_test::rows_north_first("12.125"));
    }
    const Outcome run = answer(model, queries);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, loaded_answers(source_of(model), queries));
    // The surface meets the file's values at its nodes.
    const std::vector<double> values = answer_values(run.out);
    ASSERT_EQ(values.size(), queries.size());
    std::size_t at = 0;
    for (int row = 0; row < SMALL.rows; ++row) {
      for (int column = 0; column < SMALL.columns; ++column) {
        EXPECT_NEAR(values[at], small_value(column, row), 5e-4) << "node " << column << ", " << row;
        at += row + 1 < SMALL.rows && column + 1 < SMALL.columns ? 2 : 1;
      }
    }
  }
}

// A program outside the build tree takes the GDAL plug-in of its own prefix
// (or of the prefix it was built for), never the build tree's: without one
// a GeoTIFF is refused on one failure line, while GTX needs none.
TEST_F(ModelFiles, AProgramOutsideTheBuildTakesThePluginOfItsPrefix) {
  if (fs::exists(ZOLVEK_PLUGIN_INSTALLED)) {
    GTEST_SKIP() << "a plug-in is installed at " << ZOLVEK_PLUGIN_INSTALLED;
  }
  const fs::path bin = path("prefix/bin");
  fs::create_directories(bin);
  const fs::path tool = bin / "zolvek";
  fs::copy_file(TOOL, tool);
  write_model(path("model.tif"), without_hole("GTiff"));
  write_model(path("model.gtx"), without_hole("GTX"));
  const std::vector<Query> queries = {{SMALL.latitude(1), SMALL.longitude(1)}};
  write("q.dat", query_text(queries));
  const auto answer_with = [&](const char* model) {
    return run(tool.string(), {"-g", model, "-i", "q.dat", "-o", "-", "--lf"});
  };

  EXPECT_EQ(answer_with("model.gtx").out, loaded_answers(source_of(path("model.gtx")), queries));
  const Outcome refused = answer_with("model.tif");
  EXPECT_EQ(refused.status, records::failure_status(30) & 0xFF);
  EXPECT_TRUE(refused.err.starts_with(
      "zolvek: severe (30): open failure, cannot be read: a GeoTIFF file is read through "
      "zolvek's GDAL plug-in, and it cannot be opened ("))
      << refused.err;
  EXPECT_EQ(refused.out, "");

  const fs::path plugin = bin / ZOLVEK_PLUGIN_FROM_PROGRAMS;
  fs::create_directories(plugin.parent_path());
  fs::copy_file(ZOLVEK_PLUGIN_BUILT, plugin);
  const Outcome read = answer_with("model.tif");
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.out, loaded_answers(source_of(path("model.tif")), queries));
}

TEST_F(ModelFiles, OrdersAndBandChooseTheModel) {
  const fs::path model = path("model.tif");
  Writing bands = without_hole("GTiff");
  bands.bands = 3;
  write_model(model, bands);
  const std::vector<Query> queries = small_queries();
  for (const loading::Orders orders : {loading::Orders{2, 2}, {4, 3}, {5, 4}}) {
    const std::string text = std::to_string(orders.KX) + "," + std::to_string(orders.KY);
    SCOPED_TRACE(text);
    const Outcome run = answer(model, queries, {"--band", "2", "--orders", text});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, loaded_answers(source_of(model, 2, orders), queries));
    EXPECT_NEAR(answer_values(run.out)[0], small_value(0, 0) + 100.0, 5e-4);  // band 2's values
  }
}

TEST_F(ModelFiles, TheGridFileByNameAnswersAsTheRunWithoutArguments) {
  std::string grid;
  for (int j = 0; j < grid::TOOL.NY; ++j) {
    for (int i = 0; i < grid::TOOL.NX; ++i) {
      grid += std::to_string(std::sin(i * 0.05) * 30.0 + std::cos(j * 0.07) * 20.0) + "\n";
    }
  }
  write(grid::GRID_FILE, grid);
  // Spellings of the free-form rules, which Input.dat keeps with -g.
  write("Input.dat", "41.1 -9.9\n38 0\n40.0001 3.123456789\n-89.5 -170\n41.0D0, -5.0d0\n2*42.5\n");
  const Outcome alone = run(TOOL);
  ASSERT_EQ(alone.status, 0) << alone.err;
  const auto want = file("Output.dat");
  ASSERT_TRUE(want.has_value());
  fs::remove(path("Output.dat"));
  const Outcome named = run(TOOL, {"-g", grid::GRID_FILE});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, alone.err);
  EXPECT_EQ(file("Output.dat"), want);
}

TEST_F(ModelFiles, ATextGridTakesItsGeometryFromTheCommandLine) {
  // SMALL's values as a text grid, one a record, south to north.
  std::string grid;
  for (int row = 0; row < SMALL.rows; ++row) {
    for (int column = 0; column < SMALL.columns; ++column) {
      grid += std::to_string(small_value(column, row)) + "\n";
    }
  }
  write("grid.txt", grid);
  const std::vector<Query> queries = small_queries();
  const Outcome run = answer(path("grid.txt"), queries, {"--geometry", "5,4,40,10,0.5,0.25"});
  ASSERT_EQ(run.status, 0) << run.err;
  // SMALL is linear, which every order reproduces; curved values show the orders.
  std::string curved;
  for (int k = 0; k < SMALL.columns * SMALL.rows; ++k) {
    curved += std::to_string(std::sin(0.9 * k) * 10.0) + "\n";
  }
  write("curved.txt", curved);
  std::string by_orders[2];
  for (int k = 0; k < 2; ++k) {
    const loading::Orders orders = k == 0 ? loading::Orders{2, 2} : loading::Orders{4, 4};
    const std::string text = std::to_string(orders.KX) + "," + std::to_string(orders.KY);
    const Outcome fitted =
        answer(path("curved.txt"), queries, {"--geometry", "5,4,40,10,0.5,0.25", "--orders", text});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_EQ(fitted.out, loaded_answers(source_of(path("curved.txt"), 0, orders,
                                                   grid::Geometry{5, 4, 40.0, 10.0, 0.25, 0.5}),
                                         queries));
    by_orders[k] = fitted.out;
  }
  EXPECT_NE(by_orders[0], by_orders[1]);
  EXPECT_EQ(run.out, loaded_answers(source_of(path("grid.txt"), 0, {},
                                              grid::Geometry{5, 4, 40.0, 10.0, 0.25, 0.5}),
                                    queries));
  EXPECT_NEAR(answer_values(run.out).back(), small_value(4, 3), 5e-4);
}

// A refusal: its failure line on the grid's unit, its status, no answer file.
struct Refusal {
  const char* name;
  Writing writing;
  std::vector<std::string> options;
  int number;
  std::string message;
};

TEST_F(ModelFiles, RefusalsAreOneFailureLineAndWriteNothing) {
  Writing projected = without_hole("GTiff");
  projected.epsg = 32632;
  Writing bands = without_hole("GTiff");
  bands.bands = 3;
  Writing rotated = without_hole("GTiff");
  rotated.rotation = 0.01;
  Writing bare = without_hole("GTiff");
  bare.georeferenced = false;
  const Refusal refusals[] = {
      {"projected",
       projected,
       {},
       64,
       "input conversion error, a projected raster in WGS 84 / UTM zone 32N (EPSG:32632), not a "
       "grid "
       "of latitudes and longitudes"},
      {"several bands",
       bands,
       {},
       64,
       "input conversion error, holds 3 bands: choose one (--band N)"},
      {"no such band",
       bands,
       {"--band", "4"},
       64,
       "input conversion error, has no band 4 (it holds 3)"},
      {"uneven spacing", rotated, {}, 64, ""},
      {"not a grid", bare, {}, 30, "open failure, has no georeferencing: not a grid"},
      {"too few rows",
       without_hole("GTX"),
       {"--orders", "3,5"},
       64,
       "input conversion error, only 4 rows, fewer than the order 5 along latitude"},
      {"too few columns",
       without_hole("GTX"),
       {"--orders", "6,3"},
       64,
       "input conversion error, only 5 columns, fewer than the order 6 along longitude"},
      {"geometry for a model file",
       without_hole("GTX"),
       {"--geometry", "5,4,40,10,0.5"},
       64,
       "input conversion error, a model file has its own geometry: --geometry is for text grids"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const fs::path model = path("model");
    fs::remove(model);
    write_model(model, refusal.writing);
    write("Input.dat", "40.5 10.5\n");
    std::vector<std::string> args = {"-g", "model"};
    args.insert(args.end(), refusal.options.begin(), refusal.options.end());
    const Outcome run = this->run(TOOL, args);
    EXPECT_EQ(run.status, records::failure_status(refusal.number) & 0xFF);
    if (refusal.message.empty()) {  // the models library's own words
      EXPECT_TRUE(run.err.starts_with("zolvek: severe (64): input conversion error, ")) << run.err;
      EXPECT_TRUE(run.err.ends_with(", unit 1, file " + model.string() + "\r\n")) << run.err;
    } else {
      EXPECT_EQ(run.err, test_support::failure_record(refusal.number, refusal.message, 1, model));
    }
    EXPECT_FALSE(fs::exists(path("Output.dat")));
  }
}

TEST_F(ModelFiles, TheTextGridKeepsItsFailures) {
  write("one.txt", "1\n");
  const Outcome banded = this->run(TOOL, {"-g", "one.txt", "--band", "2"});
  EXPECT_EQ(banded.status, records::failure_status(64) & 0xFF);
  EXPECT_EQ(banded.err,
            test_support::failure_record(
                64, "input conversion error, a text grid has one band: --band is for model files",
                1, path("one.txt")));

  write("grid.txt", "1\n2\n");  // a text grid far too short for the tool's geometry
  write("Input.dat", "40.5 -9.5\n");
  const Outcome run = this->run(TOOL, {"-g", "grid.txt"});
  EXPECT_EQ(run.status, records::failure_status(records::message::END_OF_FILE) & 0xFF);
  EXPECT_EQ(run.err,
            test_support::failure_record(24, "end-of-file during read", 1, path("grid.txt")));
  EXPECT_FALSE(fs::exists(path("Output.dat")));
}

// EGM96 15' of proj-data: 1440 x 721 nodes from 90 S, 180 W.
class Egm96 : public ModelFiles {
 protected:
  void SetUp() override {
    if (!fs::exists(EGM96)) GTEST_SKIP() << EGM96 << " is missing: install proj-data";
    ModelFiles::SetUp();
  }
};

TEST_F(Egm96, EveryLatitudeAndValueShows) {
  std::vector<Query> queries;
  for (double lat = -90.0; lat <= 90.0; lat += 7.5) {
    for (double lon = -180.0; lon <= 179.75; lon += 11.3) queries.push_back({lat, lon});
  }
  queries.push_back({-90.0, 179.75});
  queries.push_back({90.0, 179.75});
  for (const char* decimals : {"3", "0", "9"}) {
    SCOPED_TRACE(decimals);
    const Outcome run = answer(EGM96, queries, {"-d", decimals});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('*'), std::string::npos) << run.out;
    const auto values = answer_values(run.out);
    ASSERT_EQ(values.size(), queries.size());
    for (const double value : values) {
      EXPECT_TRUE(value > -108.0 && value < 87.0) << value;
    }
  }
}

// cct's bilinear reading of the same file: at a node both give its value.
std::optional<double> cct_value(double lat, double lon) {
  char command[256];
  std::snprintf(command, sizeof command,
                "echo '%.10f %.10f 0 0' | cct -d 6 +proj=vgridshift +grids=%s +multiplier=1 "
                "2>/dev/null",
                lon, lat, EGM96.c_str());
  FILE* pipe = ::popen(command, "r");
  if (pipe == nullptr) return std::nullopt;
  std::array<double, 4> got{};
  const int read = std::fscanf(pipe, "%lf %lf %lf %lf", &got[0], &got[1], &got[2], &got[3]);
  ::pclose(pipe);
  if (read != 4) return std::nullopt;
  return got[2];
}

TEST_F(Egm96, NodesAnswerTheFilesValuesAsProjReadsThem) {
  if (std::system("command -v cct >/dev/null 2>&1") != 0) GTEST_SKIP() << "cct is missing";
  const std::vector<Query> nodes = {{0.0, 0.0},      {45.5, 10.25},  {-33.75, 151.0},
                                    {-90.0, -180.0}, {89.75, -0.25}, {27.0, 86.75}};
  const std::vector<Query> between = {{45.625, 10.125}, {-12.3456, 77.7777}};
  std::vector<Query> queries = nodes;
  queries.insert(queries.end(), between.begin(), between.end());
  const Outcome run = answer(EGM96, queries, {"-d", "6"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto values = answer_values(run.out);
  ASSERT_EQ(values.size(), queries.size());
  for (std::size_t k = 0; k < queries.size(); ++k) {
    const auto proj = cct_value(queries[k].lat, queries[k].lon);
    ASSERT_TRUE(proj.has_value()) << "cct cannot read " << EGM96;
    // At a node: the stored single, shown to 6 decimals by both. Between
    // nodes the spline and the bilinear reading differ by centimetres.
    const double tolerance = k < nodes.size() ? 1e-5 : 0.1;
    EXPECT_NEAR(values[k], *proj, tolerance) << queries[k].lat << ", " << queries[k].lon;
  }
}

}  // namespace
