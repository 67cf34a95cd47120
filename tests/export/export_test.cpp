// zolvek-export's files read back with GDAL (size, georeferencing, sample
// type, metadata, every sample), its default density, and its failures:
// after each, nothing new in the folders, and a former output as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "export/density.h"
#include "export/options.h"
#include "exported.h"
#include "support/files.h"
#include "zolvek/version.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using namespace zolvek::test_support;

// Lets unique_ptr close the dataset through GDAL. A null pointer does not reach the deleter, so a
// failed open is simply an empty Dataset, which the tests catch with ASSERT_TRUE.
struct Closer {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, Closer>;

// The file as GDAL opens it; with `raw_tie_point`, its geotransform is the
// file's tie point itself, not moved by half a pixel for PixelIsPoint.
Dataset open_grid(const fs::path& file, bool raw_tie_point = false) {
  GDALAllRegister();
  // The option holds for this thread, not for one dataset, so it is set for the opening and
  // cleared afterwards; otherwise a raw opening would change how files opened later are
  // georeferenced.
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", raw_tie_point ? "TRUE" : nullptr);
  Dataset dataset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
  return dataset;
}

// Absent metadata becomes "(none)", which keeps it apart from an empty item and lets the callers
// compare plain strings.
std::string item(GDALMajorObject& object, const char* name, const char* domain = "") {
  const char* value = object.GetMetadataItem(name, domain);
  return value == nullptr ? "(none)" : value;
}

// The GeoKeys whose values stand in the key directory itself (the
// GeoKeyDirectoryTag 34735 of a little-endian classic TIFF's first
// directory): key to value. GDAL shows only the CRS it makes of them.
std::map<int, int> geo_keys(const fs::path& file) {
  const std::string bytes = read_file(file);
  const auto u16 = [&bytes](std::size_t at) -> std::size_t {
    if (at + 2 > bytes.size()) return 0;
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  const auto u32 = [&u16](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  constexpr std::size_t GEO_KEY_DIRECTORY = 34735;
  std::map<int, int> keys;
  const std::size_t directory = u32(4);
  for (std::size_t e = 0; e < u16(directory); ++e) {
    const std::size_t entry = directory + 2 + 12 * e;
    if (u16(entry) != GEO_KEY_DIRECTORY) continue;
    const std::size_t shorts = u32(entry + 4);
    const std::size_t values = shorts * 2 <= 4 ? entry + 8 : u32(entry + 8);
    // Four shorts of header, the last the number of keys; then four per key:
    // its id, where its value is (0: in the directory), a count, the value.
    for (std::size_t k = 0; k < u16(values + 6); ++k) {
      const std::size_t key = values + 8 + 8 * k;
      if (u16(key + 2) == 0) keys[static_cast<int>(u16(key))] = static_cast<int>(u16(key + 6));
    }
  }
  return keys;
}

constexpr int GEODETIC_CRS_KEY = 2048;
constexpr int VERTICAL_KEY = 4096;

using ExportedGrid = ExampleExport;

TEST_F(ExportedGrid, SizeGeoreferencingAndLayout) {
  const Window& w = surface().window();
  const Dataset grid = open_grid(example(), true);
  ASSERT_TRUE(grid);
  // 560 x 160 nodes enclose 559 x 159 cells. Each cell is divided DEFAULT_SUBDIVIDE times along
  // both axes, and the 1 adds the closing node: a subdivision of 2 would give 1119 x 319 samples.
  const int columns = 559 * export_grid::DEFAULT_SUBDIVIDE + 1;
  const int rows = 159 * export_grid::DEFAULT_SUBDIVIDE + 1;
  EXPECT_EQ(grid->GetRasterXSize(), columns);
  EXPECT_EQ(grid->GetRasterYSize(), rows);
  ASSERT_EQ(grid->GetRasterCount(), 1);
  EXPECT_EQ(item(*grid, "AREA_OR_POINT"), "Point");

  // The tie point is the north-west node; the last column and row reach the
  // east and south bounds within a rounding, beyond them rather than short.
  double t[6];
  ASSERT_EQ(grid->GetGeoTransform(t), CE_None);
  EXPECT_EQ(t[0], w.lon_min);
  EXPECT_EQ(t[3], w.lat_max);
  EXPECT_EQ(t[2], 0.0);
  EXPECT_EQ(t[4], 0.0);
  // t[0] and t[3] are the first node itself here, so the last one is columns - 1 or rows - 1 steps
  // away. t[5] is negative because rows go south. The strict comparisons below also reject a last
  // node that falls exactly on the bound.
  const double east = t[0] + (columns - 1) * t[1], south = t[3] + (rows - 1) * t[5];
  EXPECT_GT(east, w.lon_max);
  EXPECT_NEAR(east, w.lon_max, 1e-13);
  EXPECT_LT(south, w.lat_min);
  EXPECT_NEAR(south, w.lat_min, 1e-13);

  // As GDAL shows PixelIsPoint: the corner half a pixel up and left of the node.
  const Dataset shown = open_grid(example());
  double corner[6];
  ASSERT_EQ(shown->GetGeoTransform(corner), CE_None);
  // The same file opened without the raw tie point. Subtracting half of the negative t[5] moves
  // the corner north, as subtracting half of t[1] moves it west.
  EXPECT_NEAR(corner[0], w.lon_min - t[1] / 2, 1e-12);
  EXPECT_NEAR(corner[3], w.lat_max - t[5] / 2, 1e-12);

  const OGRSpatialReference* crs = grid->GetSpatialRef();
  ASSERT_NE(crs, nullptr);
  EXPECT_TRUE(crs->IsGeographic());
  EXPECT_STREQ(crs->GetAuthorityCode(nullptr), "4326");

  GDALRasterBand& band = *grid->GetRasterBand(1);
  EXPECT_EQ(band.GetRasterDataType(), GDT_Float32);
  int block_x = 0, block_y = 0;
  band.GetBlockSize(&block_x, &block_y);
  EXPECT_EQ(block_x, 256);
  EXPECT_EQ(block_y, 256);
  EXPECT_EQ(item(*grid, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
  EXPECT_EQ(item(*grid, "PREDICTOR", "IMAGE_STRUCTURE"), "3");
  // The signature of a classic little-endian TIFF: "II", then 42 in two bytes. The explicit length
  // 4 keeps the closing zero byte, which a plain C string would drop.
  EXPECT_EQ(read_file(example()).substr(0, 4), std::string("II*\0", 4));
}

TEST_F(ExportedGrid, EverySampleIsTheLibrarysValueAtItsNode) {
  // The expected samples are computed in this process with the same subdivision, so the file is
  // checked against the library and not against stored numbers.
  const Lattice lattice = export_grid::sample_subdivided(surface(), export_grid::DEFAULT_SUBDIVIDE);
  const Dataset grid = open_grid(example());
  ASSERT_TRUE(grid);
  const std::size_t rows = lattice.lat.size(), columns = lattice.lon.size();
  ASSERT_EQ(static_cast<std::size_t>(grid->GetRasterYSize()), rows);
  std::vector<float> samples(rows * columns);
  ASSERT_EQ(grid->GetRasterBand(1)->RasterIO(
                GF_Read, 0, 0, static_cast<int>(columns), static_cast<int>(rows), samples.data(),
                static_cast<int>(columns), static_cast<int>(rows), GDT_Float32, 0, 0, nullptr),
            CE_None);
  // Mismatches are counted and reported once, since an expectation per sample could print a
  // failure for each of a very large number of samples.
  std::size_t differing = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // Rows run from north to south in the file.
      const float library = lattice.value(rows - 1 - r, c);
      // Bit patterns are compared rather than values: 0 and -0 count as different, and a NaN
      // matches an identical NaN, which == on floats would decide the other way round.
      differing += std::bit_cast<std::uint32_t>(samples[r * columns + c]) !=
                   std::bit_cast<std::uint32_t>(library);
    }
  }
  EXPECT_EQ(differing, 0u);
}

// The target CRS is the metadata item target_crs_epsg_code; a geoid model
// with one also has the VerticalGeoKey of its ellipsoidal heights (the
// geographic 3D CRS of the interpolation CRS's datum), which GDAL reads as
// that 3D CRS.
TEST_F(ExportedGrid, MetadataOfTheDefaultsAndOfTheOptions) {
  struct Case {
    std::vector<std::string> options;
    std::string type, description, copyright, crs, target;
    std::map<int, int> crs_keys;  // GeodeticCRSGeoKey and VerticalGeoKey, where present
  };
  const std::vector<Case> cases = {
      {{},
       "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL",
       "geoid_undulation",
       "(none)",
       "4326",
       "(none)",
       {{GEODETIC_CRS_KEY, 4326}}},
      {{"--description", "vertical_offset", "--copyright=(c) 2026 someone, CC-BY 4.0", "--crs",
        "EPSG:4258"},
       "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL",
       "vertical_offset",
       "(c) 2026 someone, CC-BY 4.0",
       "4258",
       "(none)",
       {{GEODETIC_CRS_KEY, 4258}}},
      // EGM96 height
      {{"--target-crs", "EPSG:5773"},
       "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL",
       "geoid_undulation",
       "(none)",
       "4979",
       "5773",
       {{GEODETIC_CRS_KEY, 4326}, {VERTICAL_KEY, 4979}}},
      {{"--crs", "EPSG:4258", "--target-crs=EPSG:5782"},
       "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL",
       "geoid_undulation",
       "(none)",
       "4937",
       "5782",
       {{GEODETIC_CRS_KEY, 4258}, {VERTICAL_KEY, 4937}}},
      // Between two vertical CRS the GeoKeys hold the interpolation CRS alone.
      {{"--description", "vertical_offset", "--crs", "EPSG:4258", "--target-crs", "EPSG:5782"},
       "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL",
       "vertical_offset",
       "(none)",
       "4258",
       "5782",
       {{GEODETIC_CRS_KEY, 4258}}}};
  ::setenv("SOURCE_DATE_EPOCH", "31536000", 1);  // 1971-01-01
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--subdivide", "1", "labels.tif"});
    const auto run = run_export(args, dir(), captures());
    ASSERT_EQ(run.status, 0) << run.err;
    const Dataset grid = open_grid(dir() / "labels.tif");
    ASSERT_TRUE(grid);
    EXPECT_EQ(item(*grid, "TYPE"), c.type);
    EXPECT_EQ(item(*grid, "area_of_use"),
              "latitude 40 to 43.975, longitude -10 to 3.9750001 (degrees)");
    EXPECT_EQ(item(*grid, "TIFFTAG_IMAGEDESCRIPTION"),
              "zolvek " + std::string(VERSION) +
                  ": the interpolating spline surface (order 3 x 3) of ZOLVEK.dat, 1 samples per "
                  "grid cell");
    EXPECT_EQ(item(*grid, "TIFFTAG_COPYRIGHT"), c.copyright);
    EXPECT_EQ(item(*grid, "TIFFTAG_DATETIME"), "1971:01:01 00:00:00");
    GDALRasterBand& band = *grid->GetRasterBand(1);
    EXPECT_STREQ(band.GetDescription(), c.description.c_str());
    EXPECT_STREQ(band.GetUnitType(), "metre");
    ASSERT_NE(grid->GetSpatialRef(), nullptr);
    EXPECT_STREQ(grid->GetSpatialRef()->GetAuthorityCode(nullptr), c.crs.c_str());
    EXPECT_EQ(item(*grid, "target_crs_epsg_code"), c.target);
    std::map<int, int> crs_keys = geo_keys(dir() / "labels.tif");
    std::erase_if(crs_keys, [](const auto& key) {
      return key.first != GEODETIC_CRS_KEY && key.first != VERTICAL_KEY;
    });
    EXPECT_EQ(crs_keys, c.crs_keys) << c.target;
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
  fs::remove(dir() / "labels.tif");
}

// The default is the smallest subdivision within 0.0005 on a denser check
// (7 x 7 points per lattice cell) than the --verbose report's.
TEST_F(ExportedGrid, DefaultDensityIsTheSmallestWithinHalfAThousandth) {
  constexpr double BOUND = 0.0005;
  const int n = export_grid::DEFAULT_SUBDIVIDE;
  // Samples the surface afresh at the given subdivision and measures how far bilinear
  // interpolation between those samples departs from the surface itself.
  const auto at = [](int subdivide) {
    return export_grid::bilinear_difference(
        surface(), export_grid::sample_subdivided(surface(), subdivide), 7);
  };
  const export_grid::Difference chosen = at(n);
  EXPECT_LE(chosen.largest, BOUND) << "at " << chosen.lat << ", " << chosen.lon;
  // A difference of exactly 0 would suggest that the check points saw only the samples themselves,
  // where interpolation has no error.
  EXPECT_GT(chosen.largest, 0.0);
  RecordProperty("largest_difference", std::to_string(chosen.largest));
  // The next coarser subdivision has to miss the bound, or the default would not be the smallest.
  // At 1 there is no coarser one to try.
  if (n > 1) {
    EXPECT_GT(at(n - 1).largest, BOUND);
  }

  const auto run = run_export({"--verbose", "verbose.tif"}, dir(), captures());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto at_text = run.out.find("largest difference ");
  ASSERT_NE(at_text, std::string::npos) << run.out;
  // 19 is the length of "largest difference ", so strtod starts at the number and stops at the
  // first character after it. Changing the searched text means changing this count.
  const double reported = std::strtod(run.out.c_str() + at_text + 19, nullptr);
  EXPECT_LE(reported, BOUND);
  // The report checks fewer points, so its largest difference need not equal the one found here;
  // 0.0001 is the gap allowed between them.
  EXPECT_NEAR(reported, chosen.largest, 0.0001);
  fs::remove(dir() / "verbose.tif");
}

// The folder's entries, recursively, with the bytes of each file.
std::set<std::string> contents(const fs::path& folder) {
  // Being ordered, the set makes two snapshots comparable whatever order the directory is walked
  // in. A file gives its relative path, a blank and its bytes, as in "out.tif former"; a folder
  // gives its path alone. Times and permissions are left out.
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = fs::relative(entry.path(), folder).string();
    if (entry.is_regular_file()) line.append(1, ' ').append(read_file(entry.path()));
    entries.insert(line);
  }
  return entries;
}

struct Failure {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::string err;        // the whole of standard error; a leading '^' means "begins with"
  bool as_nobody = true;  // so that the read-only folder is read-only for root's tests too
};

TEST(ExportFailures, NothingWrittenAndAFormerOutputKept) {
  if (auto why = cannot_run_as_nobody(ZOLVEK_EXPORT)) GTEST_SKIP() << *why;
  Folder captures("zolvek-export-captures");
  Folder work("zolvek-export-failures");
  const fs::path dir = work.path();
  ::chmod(dir.c_str(), 0755);
  ASSERT_EQ(
      run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir.string()}, .captures = captures.path()}).status,
      0);
  fs::create_directory(dir / "read-only");
  write_file(dir / "read-only" / "out.tif", "former");
  ::chmod((dir / "read-only").c_str(), 0555);
  write_file(dir / "out.tif", "former");
  fs::create_symlink("ZOLVEK.dat", dir / "link.tif");
  fs::create_hard_link(dir / "ZOLVEK.dat", dir / "hard.tif");
  const std::string usage = "; see zolvek-export --help\r\n";
  const auto abs = [&dir](const char* name) { return (dir / name).string(); };
  const auto same = [&abs](const char* output, const char* grid) {
    return "zolvek-export: the output file " + abs(output) +
           " is the same file as the input file " + abs(grid) + "; nothing was written\r\n";
  };
  const std::vector<Failure> failures = {
      {"unknown option",
       {"--bogus", "out.tif"},
       2,
       "zolvek-export: unknown option \"--bogus\"" + usage},
      {"no output", {"-v"}, 2, "zolvek-export: no OUTPUT.tif given" + usage},
      {"help among others",
       {"--help", "out.tif"},
       2,
       "zolvek-export: \"--help\" goes alone" + usage},
      {"two outputs",
       {"out.tif", "b.tif"},
       2,
       "zolvek-export: 2 output files given, one expected" + usage},
      {"missing value",
       {"out.tif", "-g"},
       2,
       "zolvek-export: option -g needs an operand FILE" + usage},
      {"-h among others", {"-hv"}, 2, "zolvek-export: \"-h\" goes alone" + usage},
      {"subdivide 0",
       {"--subdivide", "0", "out.tif"},
       2,
       "zolvek-export: --subdivide takes a whole number from 1 to 64, not \"0\"" + usage},
      {"subdivide 65", {"--subdivide=65", "out.tif"}, 2, "^zolvek-export: --subdivide takes"},
      {"subdivide 2x", {"--subdivide", "2x", "out.tif"}, 2, "^zolvek-export: --subdivide takes"},
      {"description",
       {"--description", "height", "out.tif"},
       2,
       "zolvek-export: --description takes \"geoid_undulation\" or \"vertical_offset\", not "
       "\"height\"" +
           usage},
      {"projected CRS",
       {"--crs", "EPSG:25830", "out.tif"},
       2,
       "zolvek-export: --crs takes EPSG:n, the code of a geographic 2D CRS, not \"EPSG:25830\"" +
           usage},
      {"geographic 3D CRS", {"--crs", "EPSG:4979", "out.tif"}, 2, "^zolvek-export: --crs takes"},
      {"unknown CRS", {"--crs", "EPSG:1", "out.tif"}, 2, "^zolvek-export: --crs takes"},
      {"not EPSG", {"--crs", "4326", "out.tif"}, 2, "^zolvek-export: --crs takes"},
      {"geographic target CRS",
       {"--target-crs", "EPSG:4326", "out.tif"},
       2,
       "zolvek-export: --target-crs takes EPSG:n, the code of a vertical CRS, not \"EPSG:4326\"" +
           usage},
      {"compound target CRS",
       {"--target-crs", "EPSG:7415", "out.tif"},
       2,
       "^zolvek-export: --target-crs takes"},
      {"target CRS not EPSG",
       {"--target-crs", "5773", "out.tif"},
       2,
       "^zolvek-export: --target-crs takes"},
      {"missing grid",
       {"-g", "none.dat", "out.tif"},
       29,
       "zolvek: severe (29): file not found, unit 1, file " + abs("none.dat") + "\r\n"},
      {"unwritable folder",
       {"read-only/out.tif"},
       38,
       "zolvek: severe (38): error during write, unit 2, file " + abs("read-only/out.tif") +
           "\r\n"},
      {"missing folder",
       {"none/out.tif"},
       38,
       "zolvek: severe (38): error during write, unit 2, file " + abs("none/out.tif") + "\r\n"},
      {"a folder as output",
       {"read-only"},
       2,
       "zolvek-export: the output file " + abs("read-only") +
           " is a folder, not a regular file; nothing was written\r\n"},
      // As root, who could write the folder: the refusal alone keeps the grid.
      {"the grid as output", {"ZOLVEK.dat"}, 2, same("ZOLVEK.dat", "ZOLVEK.dat"), false},
      {"a symbolic link to the grid", {"link.tif"}, 2, same("link.tif", "ZOLVEK.dat"), false},
      {"a hard link to the grid", {"hard.tif"}, 2, same("hard.tif", "ZOLVEK.dat"), false},
      {"-g naming the output", {"-g", "out.tif", "out.tif"}, 2, same("out.tif", "out.tif"), false},
  };
  const std::set<std::string> before = contents(dir);
  for (const Failure& f : failures) {
    const auto run = run_export(f.args, dir, captures.path(), f.as_nobody);
    EXPECT_EQ(run.status, f.status) << f.what << ": " << run.err;
    if (f.err.starts_with('^')) {
      EXPECT_TRUE(run.err.starts_with(f.err.substr(1))) << f.what << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, f.err) << f.what;
    }
    EXPECT_EQ(run.out, "") << f.what;
    EXPECT_EQ(contents(dir), before) << f.what;
  }
  ::chmod((dir / "read-only").c_str(), 0755);
}

// -h, --help and --version alone print and write nothing; the help is the
// usage source's (man/zolvek-export.usage), as the manual page's synopsis.
TEST(ExportCommandLine, HelpAndVersionAlone) {
  Folder captures("zolvek-export-captures");
  Folder work("zolvek-export-help");
  const auto help = run_export({"--help"}, work.path(), captures.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: zolvek-export [OPTION]... OUTPUT.tif\n")) << help.out;
  for (const char* option : {"-g, --grid FILE", "--subdivide N", "--crs EPSG:n",
                             "--target-crs EPSG:n", "-v, --verbose"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const auto short_help = run_export({"-h"}, work.path(), captures.path());
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.out, help.out);
  const auto version = run_export({"--version"}, work.path(), captures.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zolvek " + std::string(VERSION) + "\n");
  for (const auto* run : {&help, &short_help, &version}) EXPECT_EQ(run->err, "");
  EXPECT_TRUE(fs::is_empty(work.path()));
}

// A terminating signal while the file is written: the temporary file goes
// with the process, which ends by the signal. The child starts with every
// signal at its default action and unblocked, whatever the test's own.
TEST(ExportFailures, AnInterruptedWriteLeavesNothing) {
  Folder work("zolvek-export-signal");
  const fs::path dir = work.path();
  ASSERT_EQ(run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir.string()}, .captures = dir}).status, 0);
  const auto temporary = [&dir] {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".big.tif.")) return true;
    }
    return false;
  };
  for (int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGRTMIN}) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      const rlimit no_core{0, 0};
      if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
          ::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::chdir(dir.c_str()) != 0) {
        ::_exit(SETUP_FAILED);
      }
      ::execl(ZOLVEK_EXPORT, ZOLVEK_EXPORT, "--subdivide", "16", "big.tif", nullptr);
      ::_exit(EXEC_FAILED);
    }
    // A lattice of 23 million samples takes long enough to write to be caught at it.
    bool writing = false;
    for (int k = 0; k < 12'000 && !writing; ++k) {
      writing = temporary();
      if (!writing) ::usleep(5'000);
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(writing) << "no temporary file seen";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_FALSE(temporary()) << signal;
    EXPECT_FALSE(fs::exists(dir / "big.tif")) << signal;
  }
}

// Under a file-size limit the write fails (38) rather than the process
// ending by SIGXFSZ, and leaves nothing behind: a former output as it was,
// no temporary file.
TEST(ExportFailures, AFileSizeLimitIsAFailedWrite) {
  Folder captures("zolvek-export-captures");
  Folder work("zolvek-export-size");
  const fs::path dir = work.path();
  ASSERT_EQ(
      run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir.string()}, .captures = captures.path()}).status,
      0);
  write_file(dir / "out.tif", "former");
  const auto names = [&dir] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename());
    return found;
  };
  const std::set<std::string> before = names();
  const auto run = run_child({.argv = {ZOLVEK_EXPORT, "out.tif"},
                              .folder = dir,
                              .captures = captures.path(),
                              .in_child = [] {
                                ::signal(SIGXFSZ, SIG_DFL);
                                const rlimit limit{100 * 1024, 100 * 1024};
                                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(SETUP_FAILED);
                              }});
  EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.err, "zolvek: severe (38): error during write, unit 2, file " +
                         (dir / "out.tif").string() + "\r\n");
  EXPECT_EQ(names(), before);
  EXPECT_EQ(read_file(dir / "out.tif"), "former");
}

// SOURCE_DATE_EPOCH gives the DateTime tag from 1970 to the end of 9999;
// any other value is refused before anything is touched (status 2), and an
// empty one is as none.
TEST(ExportCommandLine, SourceDateEpoch) {
  Folder captures("zolvek-export-captures");
  Folder work("zolvek-export-date");
  const fs::path dir = work.path();
  ASSERT_EQ(
      run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir.string()}, .captures = captures.path()}).status,
      0);
  struct Case {
    std::string value;
    std::string date_time;  // empty: refused; "now": the time of the run
  };
  const std::vector<Case> cases = {{"0", "1970:01:01 00:00:00"},
                                   {"951782400", "2000:02:29 00:00:00"},
                                   {"253402300799", "9999:12:31 23:59:59"},
                                   {"", "now"},
                                   {"253402300800", ""},
                                   {"99999999999999999999", ""},
                                   {"-1", ""},
                                   {"abc", ""},
                                   {"12x", ""},
                                   {"1.5", ""},
                                   {" 12", ""},
                                   {"+12", ""}};
  for (const Case& c : cases) {
    fs::remove(dir / "dated.tif");
    const auto run =
        run_child({.argv = {ZOLVEK_EXPORT, "--subdivide", "1", "dated.tif"},
                   .folder = dir,
                   .captures = captures.path(),
                   .in_child = [&c] { ::setenv("SOURCE_DATE_EPOCH", c.value.c_str(), 1); }});
    if (c.date_time.empty()) {
      EXPECT_EQ(run.status, 2) << c.value;
      EXPECT_EQ(run.err,
                "zolvek-export: SOURCE_DATE_EPOCH must be a whole number of seconds from 0 to "
                "253402300799 (9999-12-31 23:59:59 UTC), not \"" +
                    c.value + "\"\r\n");
      EXPECT_FALSE(fs::exists(dir / "dated.tif")) << c.value;
      continue;
    }
    ASSERT_EQ(run.status, 0) << c.value << ": " << run.err;
    const Dataset grid = open_grid(dir / "dated.tif");
    ASSERT_TRUE(grid);
    const std::string shown = item(*grid, "TIFFTAG_DATETIME");
    if (c.date_time == "now") {
      char year[8];
      const std::time_t now = std::time(nullptr);
      std::tm utc{};
      std::strftime(year, sizeof year, "%Y:", gmtime_r(&now, &utc));
      EXPECT_EQ(shown.size(), 19u) << shown;
      EXPECT_TRUE(shown.starts_with(year)) << shown;
    } else {
      EXPECT_EQ(shown, c.date_time) << c.value;
    }
  }
}

// A grid that cannot be read fails as the query tool fails on it: the same
// line and status.
TEST(ExportFailures, GridFailuresAreTheTools) {
  Folder captures("zolvek-export-captures");
  Folder work("zolvek-export-grid");
  const fs::path dir = work.path();
  struct Grid {
    const char* what;
    const char* content;  // nullptr: no grid file
  };
  // No file, a file with too few numbers, and one whose second record is not a number.
  for (const Grid& grid : {Grid{"missing", nullptr}, Grid{"short", "1.0\r\n2.0\r\n"},
                           Grid{"not a number", "1.0\r\nx\r\n"}}) {
    fs::remove(dir / "ZOLVEK.dat");
    if (grid.content != nullptr) write_file(dir / "ZOLVEK.dat", grid.content);
    // Both programs run in the same folder, so the file path in their messages is the same and the
    // texts can be compared whole.
    const auto tool =
        run_child({.argv = {ZOLVEK_TOOL}, .folder = dir, .captures = captures.path()});
    const auto exported = run_export({"out.tif"}, dir, captures.path());
    // Without this, two successful runs would satisfy the equal statuses below.
    EXPECT_NE(tool.status, 0) << grid.what;
    EXPECT_EQ(exported.status, tool.status) << grid.what;
    EXPECT_EQ(exported.err, tool.err) << grid.what;
    EXPECT_FALSE(fs::exists(dir / "out.tif")) << grid.what;
  }
}

}  // namespace
