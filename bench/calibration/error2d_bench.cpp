// ERROR2D on the tool's grid with a full observation storage: 250,000
// observations, orders 2 to 10 in both directions (82 model builds and about
// 20 million evaluations per call), on one thread and on all the threads
// that ZOLVEK_THREADS or the CPU affinity gives; the time is wall-clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "calibration/calibration.h"
#include "cli/threads.h"
#include "grid/grid.h"
#include "records/io/units.h"
#include "storage/storage.h"

namespace {

using namespace zolvek;
namespace fs = std::filesystem;

double surface(double lon, double lat) {
  return 48.5 + 5.0 * std::sin(0.35 * (lon + 10.0)) * std::cos(0.6 * (lat - 40.0)) +
         1.2 * std::sin(1.7 * lon + 0.4) * std::sin(2.3 * lat);
}

// A working directory with the tool's grid loaded from ZOLVEK.dat.
class Setup {
 public:
  Setup() : dir_(fs::temp_directory_path() / ("zolvek-bench-calib-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    fs::current_path(dir_);
    std::string text;
    char number[32];
    for (int j = 0; j < grid::TOOL.NY; ++j) {
      for (int i = 0; i < grid::TOOL.NX; ++i) {
        double v =
            surface(grid::TOOL.LON0 + i * grid::TOOL.STEP, grid::TOOL.LAT0 + j * grid::TOOL.STEP);
        text.append(number, std::to_chars(number, number + sizeof number, v).ptr);
        text += '\n';
      }
    }
    std::ofstream("ZOLVEK.dat", std::ios::binary) << text;
    grid::INICIO(grid::TOOL.NX, grid::TOOL.NY, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);
  }
  ~Setup() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }

 private:
  fs::path dir_;
};

// Fills the observation storage with points inside the window, in random
// order or sorted by latitude then longitude.
void store_observations(bool sorted) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<float> lon(-9.99f, 3.97f), lat(40.01f, 43.97f);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  struct Point {
    float lon, lat;
  };
  std::vector<Point> points(calibration::MAX_OBSERVATIONS);
  for (Point& p : points) p = {lon(random), lat(random)};
  if (sorted) {
    std::sort(points.begin(), points.end(),
              [](Point a, Point b) { return a.lat != b.lat ? a.lat < b.lat : a.lon < b.lon; });
  }
  auto& obs = storage::DATAXYZ;
  for (std::size_t i = 0; i < points.size(); ++i) {
    obs.OBSLON[i] = points[i].lon;
    obs.OBSLAT[i] = points[i].lat;
    obs.OBSVAL[i] = static_cast<float>(surface(points[i].lon, points[i].lat)) + noise(random);
  }
}

// Standard output goes to /dev/null while the reports are written.
class QuietStdout {
 public:
  QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    records::close(records::STDOUT_UNIT);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

void BM_ERROR2D(benchmark::State& state) {
  static Setup setup;
  store_observations(state.range(0) != 0);
  for (auto _ : state) {
    QuietStdout quiet;
    calibration::ERROR2D(grid::TOOL.NX, grid::TOOL.NY, calibration::MAX_OBSERVATIONS, 0.1f, 0, 10,
                         10, static_cast<int>(state.range(1)));
  }
  state.counters["evaluations"] = benchmark::Counter(82.0 * calibration::MAX_OBSERVATIONS,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ERROR2D)
    ->ArgNames({"sorted", "threads"})
    ->ArgsProduct({{0, 1}, {1, cli::thread_count()}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
