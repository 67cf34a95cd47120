// zolvek::Surface: its values against the tool's routines (bit for bit) and
// the zolvek executable's answers, its window, batches, threads, and silence.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "grid/grid.h"
#include "spline/model.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "support/child.h"
#include "support/fixed.h"
#include "support/folder.h"
#include "tool/tool.h"
#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using test_support::Folder;
using test_support::read_whole_file;
using test_support::run_child;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Without a precision, to_chars writes the fewest digits that read back to the same double, so a
// coordinate or grid value passes through a text file unchanged. A double in this form takes at
// most 24 characters, which the 32 of the buffer hold, and the string is built from the two
// pointers, so no terminator is needed.
std::string shortest(double value) {
  char buffer[32];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

// The value column of an answer record for a library value.
std::string value_field(std::optional<float> value) {
  char field[6];
  test_support::put_fixed(field, value.value_or(grid::OUT_OF_WINDOW), 6, 3);
  return {field, sizeof field};
}

// Comparing the bit patterns is stricter than ==: 0.0 and -0.0 differ here although == calls them
// equal, and two NaNs of one pattern agree although == does not.
std::uint32_t bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

struct Point {
  double lat;
  double lon;
};

// Points mostly inside the window, some outside, on its edges and beyond
// any range, and NaN coordinates.
std::vector<Point> random_points(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // The ranges reach a little past the window on each side, 39.9 to 44.0 against 40 to about
  // 43.975 and -10.1 to 4.1 against -10 to about 3.975. Some 97% of the latitudes and 98% of the
  // longitudes fall inside, so about 95% of the random points have a value.
  std::uniform_real_distribution<double> lat(39.9, 44.0), lon(-10.1, 4.1);
  const grid::Window w = grid::window(grid::TOOL);
  // Nine fixed points come first, whatever the count: the two exact corners, decimal edges that
  // rounding may place on either side, and NaN, infinite and far coordinates. The loop below only
  // fills up to count, so a count under nine still gives nine.
  std::vector<Point> points = {{w.lat_min, w.lon_min},
                               {w.lat_max, w.lon_max},
                               {43.975, 0.0},
                               {41.0, 3.975},
                               {NaN, 0.0},
                               {41.0, NaN},
                               {INF, 0.0},
                               {41.0, -INF},
                               {-90.0, 180.0}};
  while (points.size() < count) points.push_back({lat(random), lon(random)});
  return points;
}

// The example grid, the model of the tool's routines built on it (INICIO,
// then INTERPOL_2D), and the library's surface of the same file.
class LibrarySurface : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the tests share one model,
  // one surface and one folder, whose query and answer files tool_answers rewrites.
  static void SetUpTestSuite() {
    folder_ = new Folder("zolvek-library");
    const auto made = run_child({.argv = {ZOLVEK_EXAMPLE_DATA, dir().string()},
                                 .folder = folder_->path(),
                                 .captures = folder_->path()});
    ASSERT_EQ(made.status, 0) << made.err;

    const fs::path former = fs::current_path();
    // INICIO is given no path, so the working directory is moved to the example for the call and
    // put back afterwards. The directory belongs to the whole process, so this has to happen while
    // no other thread depends on it.
    fs::current_path(dir());
    const auto [NX, NY, LAT0, LON0, STEP, YSTEP] = grid::TOOL;
    model_ = new spline::Model(spline::INTERPOL_2D(
        std::make_shared<grid::Grid>(grid::INICIO(NX, NY, LAT0, LON0, STEP)), grid::KX, grid::KY));
    fs::current_path(former);

    surface_ = new Surface(Surface::load(dir() / grid::GRID_FILE));
  }
  static void TearDownTestSuite() {
    delete surface_;
    delete model_;
    delete folder_;
  }

  static fs::path dir() { return folder_->path() / "example"; }
  static const Surface& surface() { return *surface_; }

  // The tool's routines' value: the window's bounds, DBS2VL on the routines'
  // model, rounded to single.
  static std::optional<float> tool_value(double lat, double lon) {
    const grid::Window w = grid::window(grid::TOOL);
    // NaN needs its own test, because comparisons with it are false and it would slip through the
    // four bounds. The bounds themselves count as inside.
    if (std::isnan(lat) || std::isnan(lon) || lat > w.lat_max || lat < w.lat_min ||
        lon < w.lon_min || lon > w.lon_max) {
      return std::nullopt;
    }
    const spline::Model& m = *model_;
    return static_cast<float>(
        spline::DBS2VL(lon, lat, m.KX, m.KY, m.XKNOT, m.YKNOT, m.NX(), m.NY(), m.XYCOEF));
  }

  // Runs zolvek on the example grid and the given query file; its answer records.
  static std::vector<std::string> tool_answers(const std::string& queries) {
    // The stream is a temporary, destroyed at the end of this statement, so the queries are
    // flushed and the file closed before the tool starts. The example's own query file is
    // overwritten, so its text has to be read before the first call.
    std::ofstream(dir() / tool::QUERY_FILE, std::ios::binary) << queries;
    const auto run =
        run_child({.argv = {ZOLVEK_TOOL}, .folder = dir(), .captures = folder_->path()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream text(read_whole_file(dir() / tool::ANSWER_FILE).value_or(""));
    std::vector<std::string> records;
    for (std::string line; std::getline(text, line);) records.push_back(line);
    return records;
  }

  static Folder* folder_;
  static Surface* surface_;
  static spline::Model* model_;
};

Folder* LibrarySurface::folder_ = nullptr;
Surface* LibrarySurface::surface_ = nullptr;
spline::Model* LibrarySurface::model_ = nullptr;

TEST_F(LibrarySurface, AnswersAsTheToolOnTheExampleQueries) {
  const std::string queries = read_whole_file(dir() / tool::QUERY_FILE).value_or("");
  const std::vector<std::string> answers = tool_answers(queries);
  ASSERT_GE(answers.size(), 25u);
  int compared = 0;
  for (const std::string& record : answers) {
    ASSERT_EQ(record.size(), tool::ANSWER_LENGTH + 1) << record;  // with its CR
    if (record[0] == '*') continue;  // a latitude too wide for its field
    // The example's coordinates have at most 8 decimals: the columns give them back.
    const double lat = std::stod(record.substr(0, 11)), lon = std::stod(record.substr(14, 12));
    EXPECT_EQ(value_field(surface().value(lat, lon)), record.substr(29, 6)) << record;
    ++compared;
  }
  // Skipped records do not count, so this makes sure that 25 real comparisons took place and not
  // merely that 25 records arrived.
  EXPECT_GE(compared, 25);
}

TEST_F(LibrarySurface, RandomPointsGiveTheToolsValuesBitForBit) {
  const std::vector<Point> points = random_points(4000, 11);
  std::string queries;
  std::vector<double> lat, lon;
  for (auto [la, lo] : points) {
    lat.push_back(la);
    lon.push_back(lo);
    const std::optional<float> expected = tool_value(la, lo), got = surface().value(la, lo);
    ASSERT_EQ(got.has_value(), expected.has_value()) << shortest(la) << " " << shortest(lo);
    if (got) {
      ASSERT_EQ(bits(*got), bits(*expected)) << shortest(la) << " " << shortest(lo);
    }
    // NaN and infinite coordinates stay out of the query file, so the tool's answers are fewer
    // than the points and need a counter of their own below.
    if (std::isfinite(la) && std::isfinite(lo)) queries += shortest(la) + " " + shortest(lo) + "\n";
  }

  // The batch: the same values, NaN where there is none.
  std::vector<float> out(points.size());
  const std::size_t inside = surface().values(lat, lon, out);
  std::size_t expected_inside = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::optional<float> expected = tool_value(lat[k], lon[k]);
    expected_inside += expected.has_value();
    if (expected) {
      ASSERT_EQ(bits(out[k]), bits(*expected)) << k;
    } else {
      ASSERT_TRUE(std::isnan(out[k])) << k;
    }
  }
  EXPECT_EQ(inside, expected_inside);
  // With about 95% of nearly 4000 random points inside, some 3800 are expected. The two limits
  // make sure that the test met many points with a value and at least one without.
  EXPECT_GT(inside, 3000u);
  EXPECT_LT(inside, points.size());

  // And the executable's answers for the finite points.
  const std::vector<std::string> answers = tool_answers(queries);
  std::size_t n = 0;
  for (auto [la, lo] : points) {
    if (!std::isfinite(la) || !std::isfinite(lo)) continue;
    ASSERT_LT(n, answers.size());
    EXPECT_EQ(answers[n++].substr(29, 6), value_field(surface().value(la, lo)))
        << shortest(la) << " " << shortest(lo);
  }
  EXPECT_EQ(n, answers.size());
}

TEST_F(LibrarySurface, TheWindowIsTheTools) {
  const grid::Window w = grid::window(grid::TOOL);
  const Window& window = surface().window();
  EXPECT_EQ(window.lat_min, w.lat_min);
  EXPECT_EQ(window.lat_max, w.lat_max);
  EXPECT_EQ(window.lon_min, w.lon_min);
  EXPECT_EQ(window.lon_max, w.lon_max);
  EXPECT_EQ(window.lat_max, 43.97499847412109375f);
  EXPECT_EQ(window.lon_max, 3.9750001430511474609375f);

  struct Edge {
    double lat, lon;
    bool inside;
  };
  // The edges show the rounding of the bounds. 43.975 as a double lies above 43.974998..., so it
  // is outside, while 3.975 lies below 3.9750001... and is inside. The lower bounds 40 and -10 are
  // exact and inclusive, and 1e-8 of a degree below either is already outside.
  for (const Edge& e :
       {Edge{40.0, -10.0, true}, Edge{43.975, 0.0, false}, Edge{41.0, 3.975, true},
        Edge{39.99999999, 0.0, false}, Edge{42.0, -10.00000001, false}, Edge{NaN, NaN, false}}) {
    EXPECT_EQ(window.contains(e.lat, e.lon), e.inside) << e.lat << " " << e.lon;
    EXPECT_EQ(surface().value(e.lat, e.lon).has_value(), e.inside) << e.lat << " " << e.lon;
  }
}

TEST_F(LibrarySurface, ABatchTakesSpansOfOneSize) {
  std::vector<double> lat = {41.0, 42.0}, lon = {0.0};
  std::vector<float> out(2);
  EXPECT_THROW(surface().values(lat, lon, out), std::invalid_argument);
  lon.push_back(1.0);
  EXPECT_THROW(surface().values(lat, lon, std::span(out).first(1)), std::invalid_argument);
  EXPECT_EQ(surface().values({}, {}, {}), 0u);
  EXPECT_EQ(surface().values(lat, lon, out), 2u);
}

TEST_F(LibrarySurface, ThreadsOnOneSurfaceGiveTheValuesOfOne) {
  const std::vector<Point> points = random_points(20000, 5);
  std::vector<double> lat, lon;
  for (auto [la, lo] : points) {
    lat.push_back(la);
    lon.push_back(lo);
  }
  std::vector<float> alone(points.size());
  surface().values(lat, lon, alone);

  // Each thread evaluates every point, from a starting point of its own so
  // that the threads' interval searches run through different places.
  constexpr int THREADS = 8;
  std::vector<std::vector<float>> outs(THREADS, std::vector<float>(points.size()));
  const Surface copy = surface();  // copies share the model
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is
    // captured by reference and outlives the joins.
    threads.emplace_back([&, t] {
      // Thread 3 of 8, for instance, splits 20000 points at 7500: it evaluates 7500 to 19999 first
      // and then 0 to 7499, so its whole output is filled. Thread 0 splits at 0 and its second
      // call gets empty spans.
      const std::size_t split = points.size() * static_cast<std::size_t>(t) / THREADS;
      const Surface& s = t % 2 ? copy : surface();
      const std::span la(lat), lo(lon);
      const std::span out(outs[static_cast<std::size_t>(t)]);
      s.values(la.subspan(split), lo.subspan(split), out.subspan(split));
      s.values(la.first(split), lo.first(split), out.first(split));
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) {
    for (std::size_t k = 0; k < points.size(); ++k) {
      ASSERT_EQ(bits(outs[static_cast<std::size_t>(t)][k]), bits(alone[k]))
          << "thread " << t << ", point " << k;
    }
  }
}

TEST_F(LibrarySurface, ThreadsLoadAtOnce) {
  constexpr int THREADS = 4;
  std::vector<std::optional<Surface>> loaded(THREADS);
  std::vector<int> failures(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // The exception is caught inside the thread, since one that leaves a thread's function ends
    // the program. An empty slot and the stored number then tell the main thread what happened.
    threads.emplace_back([&, t] {
      const auto k = static_cast<std::size_t>(t);
      try {
        loaded[k] = Surface::load(t % 2 ? dir() / "missing.dat" : dir() / grid::GRID_FILE);
      } catch (const GridError& error) {
        failures[k] = error.number();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) {
    const auto k = static_cast<std::size_t>(t);
    if (t % 2) {
      EXPECT_EQ(failures[k], 29);
      EXPECT_FALSE(loaded[k].has_value());
    } else {
      ASSERT_TRUE(loaded[k].has_value());
      for (auto [la, lo] : random_points(200, 3)) {
        EXPECT_EQ(loaded[k]->value(la, lo), surface().value(la, lo));
      }
    }
  }
}

// The numbers of a grid file with one number to a record, as load reads them.
std::vector<double> numbers_of(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    double value = 0;
    // from_chars does not skip leading blanks, so they are passed over first. It stops at the
    // first character that is no part of the number, so a CR at the end of the line does no harm.
    const char* begin = line.data() + line.find_first_not_of(' ');
    EXPECT_EQ(std::from_chars(begin, line.data() + line.size(), value).ec, std::errc{}) << line;
    numbers.push_back(value);
  }
  return numbers;
}

TEST_F(LibrarySurface, FromValuesIsLoadOfTheSameNumbersBitForBit) {
  Folder folder("zolvek-from-values");
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> noise(-1e3, 1e3);
  std::vector<double> wild(GRID_ROWS * GRID_COLUMNS);
  for (double& v : wild) v = noise(random);
  std::string wild_text;
  // The shortest form reads back to the same double, so the file and the vector hold identical
  // numbers and any difference between the two surfaces comes from the library.
  for (double v : wild) wild_text += shortest(v) + "\n";
  std::ofstream(folder.path() / "wild.dat", std::ios::binary) << wild_text;

  const std::vector<double> example =
      numbers_of(read_whole_file(dir() / grid::GRID_FILE).value_or(""));
  struct Grid {
    const char* what;
    const std::vector<double>& values;
    fs::path file;
  };
  for (const Grid& g : {Grid{"example", example, dir() / grid::GRID_FILE},
                        Grid{"random", wild, folder.path() / "wild.dat"}}) {
    const Surface loaded = Surface::load(g.file), built = Surface::from_values(g.values);
    ASSERT_TRUE(
        std::equal(loaded.grid().begin(), loaded.grid().end(), g.values.begin(), g.values.end()))
        << g.what;
    ASSERT_TRUE(std::ranges::equal(built.grid(), g.values)) << g.what;
    for (auto [la, lo] : random_points(3000, 23)) {
      const std::optional<float> want = loaded.value(la, lo), got = built.value(la, lo);
      ASSERT_EQ(got.has_value(), want.has_value()) << g.what;
      if (got) {
        ASSERT_EQ(bits(*got), bits(*want)) << g.what << " " << la << " " << lo;
      }
    }
    // A surface's grid builds it again.
    const Surface again = Surface::from_values(built.grid());
    EXPECT_EQ(again.value(41.2, -3.3), built.value(41.2, -3.3)) << g.what;
  }
}

TEST_F(LibrarySurface, FromValuesTakesTheGridsCountOnly) {
  // One value more than the 89600 of a grid, so that prefixes give the counts 0, 560, 89599 and
  // 89601 to refuse and, at the end, the one count that is taken.
  const std::vector<double> values(GRID_ROWS * GRID_COLUMNS + 1, 1.0);
  for (std::size_t count : {std::size_t{0}, GRID_COLUMNS, values.size() - 2, values.size()}) {
    try {
      Surface::from_values(std::span(values).first(count));
      ADD_FAILURE() << count << " values were taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "zolvek::Surface::from_values: 89600 values expected (160 rows of 560), not " +
                    std::to_string(count));
    }
  }
  EXPECT_EQ(Surface::from_values(std::span(values).first(values.size() - 1)).value(41.0, 0.0),
            1.0f);
}

// Standard output and standard error sent to files while f runs; their contents.
template <typename F>
std::pair<std::string, std::string> console_of(const fs::path& folder, F&& f) {
  // Flushes text already buffered, which would otherwise end up in the capture file once the
  // descriptors are switched.
  std::fflush(nullptr);
  // Keeps the real console under spare descriptors for the way back. f has to return normally,
  // because an exception would skip the lines that restore it.
  const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
  const fs::path out = folder / "stdout", err = folder / "stderr";
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  f();
  // What f left in the C buffers has to go out while the descriptors still lead to the files.
  std::fflush(nullptr);
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  for (int fd : {saved_out, saved_err, out_fd, err_fd}) ::close(fd);
  return {read_whole_file(out).value_or("?"), read_whole_file(err).value_or("?")};
}

TEST_F(LibrarySurface, WritesNothingOnTheConsole) {
  Folder captures("zolvek-library-console");
  // Values at the limits of the double range: the build's refinement fails,
  // which the program reports with two WARNINGs on standard output.
  std::string extreme;
  // The signs alternate, so two successive values differ by 2e308, more than the largest double of
  // about 1.8e308, and such a difference overflows to infinity.
  for (int k = 0; k < grid::TOOL.NX * grid::TOOL.NY; ++k) extreme += k % 2 ? "1e308\n" : "-1e308\n";
  std::ofstream(captures.path() / "extreme.dat") << extreme;
  int failed = 0;
  // A failed expectation inside the lambda prints on standard output too, so it lands in the
  // captured text and makes the comparison with an empty string fail as well.
  const auto [out, err] = console_of(captures.path(), [&] {
    EXPECT_NO_THROW(Surface::load(captures.path() / "extreme.dat"));
    try {
      Surface::load(dir() / "missing.dat");
    } catch (const GridError& error) {
      failed = error.number();
    }
    // A NaN coordinate would get DBS2VL's WARNING; the library takes it as outside.
    EXPECT_FALSE(surface().value(NaN, 0.0));
    EXPECT_FALSE(surface().value(41.0, NaN));
    std::vector<double> lat = {NaN, 41.0}, lon = {0.0, NaN};
    std::vector<float> values(2);
    EXPECT_EQ(surface().values(lat, lon, values), 0u);
  });
  EXPECT_EQ(failed, 29);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

}  // namespace
