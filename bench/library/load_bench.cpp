// zolvek::Surface::load of eight different grids: one after another on one
// thread, and on eight threads at once (loads share no state, so the second
// takes about the time of one load where eight cores are free). Beside the
// wall-clock time of the eight loads, the process's CPU time per load
// (cpu_ms_per_load): about the same in both where the loads do not contend,
// whatever else keeps the machine's cores busy.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;

constexpr int GRIDS = 8;

// A folder with GRIDS grid files of different values, made once and
// removed when the benchmark ends.
class GridFiles {
 public:
  GridFiles() {
    std::string pattern = (fs::temp_directory_path() / "zolvek-bench-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    for (int g = 0; g < GRIDS; ++g) {
      files_.push_back(folder_ / ("grid" + std::to_string(g) + ".dat"));
      std::ofstream out(files_.back(), std::ios::binary);
      for (std::size_t k = 0; k < GRID_COLUMNS * GRID_ROWS; ++k) {
        out << static_cast<double>((k * (g + 3)) % 1009) / 100.0 - 5.0 << '\n';
      }
    }
  }
  ~GridFiles() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  GridFiles(const GridFiles&) = delete;
  GridFiles& operator=(const GridFiles&) = delete;

  const std::vector<fs::path>& files() const { return files_; }

 private:
  fs::path folder_;
  std::vector<fs::path> files_;
};

const std::vector<fs::path>& grid_files() {
  static const GridFiles made;
  return made.files();
}

// The CPU time of the process, every thread's, in milliseconds.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Counts the loads of the benchmark's iterations and the CPU time they took.
class LoadCounters {
 public:
  explicit LoadCounters(benchmark::State& state) : state_(state), start_(process_cpu_ms()) {}
  ~LoadCounters() {
    const double loads = static_cast<double>(state_.iterations() * GRIDS);
    state_.SetItemsProcessed(state_.iterations() * GRIDS);
    state_.counters["cpu_ms_per_load"] = (process_cpu_ms() - start_) / loads;
  }
  LoadCounters(const LoadCounters&) = delete;
  LoadCounters& operator=(const LoadCounters&) = delete;

 private:
  benchmark::State& state_;
  double start_;
};

void BM_EightLoadsOneAfterAnother(benchmark::State& state) {
  const std::vector<fs::path>& files = grid_files();
  const LoadCounters counters(state);
  for (auto _ : state) {
    for (const fs::path& file : files) benchmark::DoNotOptimize(Surface::load(file));
  }
}

void BM_EightLoadsOnEightThreads(benchmark::State& state) {
  const std::vector<fs::path>& files = grid_files();
  const LoadCounters counters(state);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (const fs::path& file : files) {
      threads.emplace_back([&file] { benchmark::DoNotOptimize(Surface::load(file)); });
    }
    for (std::thread& thread : threads) thread.join();
  }
}

BENCHMARK(BM_EightLoadsOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightLoadsOnEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
