// zolvek::Surface::load of eight different grids: one after another on one
// thread, and on eight threads at once (loads share no state, so the second
// takes about the time of one load where eight cores are free).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;

constexpr int GRIDS = 8;

// A folder with GRIDS grid files of different values, made once.
const std::vector<fs::path>& grid_files() {
  static const std::vector<fs::path> files = [] {
    std::string pattern = (fs::temp_directory_path() / "zolvek-bench-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::vector<fs::path> made;
    for (int g = 0; g < GRIDS; ++g) {
      made.push_back(fs::path(pattern) / ("grid" + std::to_string(g) + ".dat"));
      std::ofstream out(made.back(), std::ios::binary);
      for (std::size_t k = 0; k < GRID_COLUMNS * GRID_ROWS; ++k) {
        out << static_cast<double>((k * (g + 3)) % 1009) / 100.0 - 5.0 << '\n';
      }
    }
    return made;
  }();
  return files;
}

void BM_EightLoadsOneAfterAnother(benchmark::State& state) {
  const std::vector<fs::path>& files = grid_files();
  for (auto _ : state) {
    for (const fs::path& file : files) benchmark::DoNotOptimize(Surface::load(file));
  }
  state.SetItemsProcessed(state.iterations() * GRIDS);
}

void BM_EightLoadsOnEightThreads(benchmark::State& state) {
  const std::vector<fs::path>& files = grid_files();
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (const fs::path& file : files) {
      threads.emplace_back([&file] { benchmark::DoNotOptimize(Surface::load(file)); });
    }
    for (std::thread& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * GRIDS);
}

BENCHMARK(BM_EightLoadsOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightLoadsOnEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
