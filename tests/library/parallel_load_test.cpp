// zolvek::Surface::load on many threads at once: each load gives what it
// gives alone, and a load that fails touches no other load, nor the
// caller's own run, nor the console.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "records/io/context.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "support/files.h"
#include "support/folder.h"
#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
namespace message = records::message;

constexpr int NODES = static_cast<int>(GRID_COLUMNS * GRID_ROWS);
constexpr int THREADS = 12;

// A grid file's text: NODES values of the seed's own surface, one to a
// record, the one numbered `bad_at` replaced by `bad`, the last `short_by`
// left out.
std::string grid_text(int seed, int bad_at = -1, const std::string& bad = {}, int short_by = 0) {
  std::string text;
  for (int k = 0; k < NODES - short_by; ++k) {
    text += k == bad_at
                ? bad
                : std::to_string((k * (seed + 3)) % 1009 - 500) + "." + std::to_string(seed);
    text += '\n';
  }
  return text;
}

struct GridCase {
  std::string name;
  std::optional<std::string> text;  // nothing: the file is missing
};

// Grids of different values, and grids that fail in different ways.
std::vector<GridCase> grid_cases() {
  std::vector<GridCase> cases;
  for (int seed = 1; seed <= 6; ++seed) {
    cases.push_back({"good" + std::to_string(seed) + ".dat", grid_text(seed)});
  }
  cases.push_back({"missing.dat", std::nullopt});
  cases.push_back({"syntax.dat", grid_text(7, 4321, "1.2.3")});
  cases.push_back({"quoted.dat", grid_text(8, NODES - 1, "'7'")});
  cases.push_back({"short.dat", grid_text(9, -1, {}, 1)});
  return cases;
}

// What a load gives: the failure (number 0 when there is none), or the
// grid values and the surface's values at the points.
struct Loaded {
  int number = 0;
  std::string message;
  std::string file;
  std::vector<double> grid;
  std::vector<std::optional<float>> values;
};

struct Point {
  double lat;
  double lon;
};

std::vector<Point> points_inside(std::size_t count) {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> lat(40.0, 43.975), lon(-10.0, 3.975);
  std::vector<Point> points(count);
  for (Point& p : points) p = {lat(random), lon(random)};
  return points;
}

Loaded load(const fs::path& file, const std::vector<Point>& points) {
  Loaded loaded;
  try {
    const Surface surface = Surface::load(file);
    const auto grid = surface.grid();
    loaded.grid.assign(grid.begin(), grid.end());
    for (const Point& p : points) loaded.values.push_back(surface.value(p.lat, p.lon));
  } catch (const GridError& error) {
    loaded.number = error.number();
    loaded.message = error.message();
    loaded.file = error.file();
  }
  return loaded;
}

void expect_same(const Loaded& got, const Loaded& alone, const std::string& what) {
  EXPECT_EQ(got.number, alone.number) << what;
  EXPECT_EQ(got.message, alone.message) << what;
  EXPECT_EQ(got.file, alone.file) << what;
  EXPECT_TRUE(got.grid == alone.grid) << what;
  EXPECT_TRUE(got.values == alone.values) << what;
}

class LibraryLoads : public ::testing::Test {
 protected:
  LibraryLoads() {
    for (const GridCase& c : cases_) {
      if (c.text) std::ofstream(path(c), std::ios::binary) << *c.text;
    }
  }
  fs::path path(const GridCase& c) const { return folder_.path() / c.name; }
  // Each case loaded alone, one after another.
  std::vector<Loaded> loaded_alone() const {
    std::vector<Loaded> alone;
    for (const GridCase& c : cases_) alone.push_back(load(path(c), points_));
    return alone;
  }

  test_support::Folder folder_{"zolvek-parallel-load"};
  const std::vector<GridCase> cases_ = grid_cases();
  const std::vector<Point> points_ = points_inside(64);
};

TEST_F(LibraryLoads, ManyGridsOnManyThreadsGiveWhatEachGivesAlone) {
  const std::vector<Loaded> alone = loaded_alone();
  // The references are what they should be: the good grids differ from
  // each other, and each failure has its number.
  for (std::size_t k = 0; k < 6; ++k) {
    ASSERT_EQ(alone[k].number, 0) << cases_[k].name;
    if (k > 0) {
      EXPECT_FALSE(alone[k].values == alone[k - 1].values) << cases_[k].name;
    }
  }
  const int failures[] = {message::FILE_NOT_FOUND, message::SYNTAX_ERROR, message::CONVERSION_ERROR,
                          message::END_OF_FILE};
  for (std::size_t k = 6; k < cases_.size(); ++k) {
    EXPECT_EQ(alone[k].number, failures[k - 6]) << cases_[k].name;
    EXPECT_EQ(alone[k].file, path(cases_[k]).string());
  }

  // Every thread loads every case, each thread starting at a case of its
  // own, so that different grids and failures are under way at once.
  std::vector<std::vector<Loaded>> got(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      const auto n = static_cast<std::size_t>(t);
      got[n].resize(cases_.size());
      for (std::size_t i = 0; i < cases_.size(); ++i) {
        const std::size_t k = (i + n) % cases_.size();
        got[n][k] = load(path(cases_[k]), points_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < THREADS; ++t) {
    for (std::size_t k = 0; k < cases_.size(); ++k) {
      expect_same(got[t][k], alone[k], "thread " + std::to_string(t) + ", " + cases_[k].name);
    }
  }
}

// File descriptors 1 and 2 sent to temporary files while the object lives.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    for (Stream& s : streams_) {
      s.file = std::tmpfile();
      if (s.file == nullptr) throw std::runtime_error("cannot create a file for the console");
      std::fflush(nullptr);
      s.saved = ::dup(s.fd);
      ::dup2(::fileno(s.file), s.fd);
    }
  }
  ~ConsoleCapture() {
    if (streams_[0].saved >= 0) stop();
    for (Stream& s : streams_) std::fclose(s.file);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Restores the console; returns what reached it.
  std::string stop() {
    std::fflush(nullptr);
    std::string text;
    for (Stream& s : streams_) {
      ::dup2(s.saved, s.fd);
      ::close(s.saved);
      s.saved = -1;
      std::rewind(s.file);
      for (int c; (c = std::fgetc(s.file)) != EOF;) text += static_cast<char>(c);
    }
    return text;
  }

 private:
  struct Stream {
    int fd;
    std::FILE* file = nullptr;
    int saved = -1;
  };
  Stream streams_[2] = {{STDOUT_FILENO}, {STDERR_FILENO}};
};

[[noreturn]] void callers_end(const records::Ending&) {
  throw std::logic_error("the caller's run ended");
}

TEST_F(LibraryLoads, AFailedLoadLeavesTheOtherLoadsAndTheCallersRunAlone) {
  const std::vector<Loaded> alone = loaded_alone();
  // The caller is a run of its own, in the middle of writing a file: a
  // record ended and not yet handed over, and its own end handler.
  records::Context callers;
  const records::Bound bound(callers);
  callers.set_end_handler(callers_end);
  constexpr int UNIT = 7;
  const fs::path written = folder_.path() / "written.txt";
  records::open_output(UNIT, written.string());
  records::output(UNIT).write_record("before");

  ConsoleCapture console;
  std::vector<std::vector<Loaded>> got(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads load only the failing files, the others only the good ones.
      const auto n = static_cast<std::size_t>(t);
      for (std::size_t k = n % 2 ? 6 : 0; k < (n % 2 ? cases_.size() : 6); ++k) {
        got[n].push_back(load(path(cases_[k]), points_));
      }
    });
  }
  // The caller's thread fails a load of its own meanwhile.
  const Loaded own = load(path(cases_[7]), points_);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(console.stop(), "");

  expect_same(own, alone[7], "the caller's thread");
  for (std::size_t t = 0; t < THREADS; ++t) {
    const std::size_t first = t % 2 ? 6 : 0;
    ASSERT_EQ(got[t].size(), t % 2 ? cases_.size() - 6 : 6);
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      expect_same(got[t][i], alone[first + i], "thread " + std::to_string(t));
    }
  }
  // The caller's unit is still connected, its record not lost, its handler
  // in place, and later loads give what they gave.
  records::output(UNIT).write_record("after");
  records::close(UNIT);
  EXPECT_EQ(test_support::read_whole_file(written), "before\r\nafter\r\n");
  EXPECT_EQ(records::set_end_handler(nullptr), &callers_end);
  for (std::size_t k = 0; k < cases_.size(); ++k) {
    expect_same(load(path(cases_[k]), points_), alone[k], "later, " + cases_[k].name);
  }
}

}  // namespace
