// The export of the example grid at the default density: the grid's load
// and fit, the lattice's sampling, the file's writing, and the whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/density.h"
#include "export/geotiff.h"
#include "export/options.h"
#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using namespace zolvek::export_grid;

// A folder with the example grid, made once.
const fs::path& example_folder() {
  // A local static is initialised on the first call only, so the benchmarks share one generated
  // grid, and main removes that same folder.
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "zolvek-bench-export-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so from here on pattern holds the real name; the
    // template has to end with them.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // The single quotes keep a temporary path with blanks in it as one argument for the shell.
    const std::string command = std::string(GENERATOR_EXE) + " '" + pattern + "' >/dev/null";
    if (std::system(command.c_str()) != 0) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

const GridLabels LABELS{GEOID_UNDULATION,      4326,        "zolvek benchmark", "",
                        "2026:01:01 00:00:00", "the window"};

// Loads and fits anew on each call, so that BM_Export times all three stages, with nothing kept
// from the iteration before.
void export_grid(const fs::path& grid, const fs::path& output) {
  const Surface surface = Surface::load(grid);
  const Lattice lattice = sample_subdivided(surface, DEFAULT_SUBDIVIDE);
  if (!write_geotiff(output.string(), lattice, LABELS)) std::abort();
}

void BM_LoadAndFit(benchmark::State& state) {
  const fs::path grid = example_folder() / "ZOLVEK.dat";
  for (auto _ : state) benchmark::DoNotOptimize(Surface::load(grid));
}

void BM_Sample(benchmark::State& state) {
  // Loaded ahead of the loop, so the time is the sampling's alone.
  const Surface surface = Surface::load(example_folder() / "ZOLVEK.dat");
  for (auto _ : state) benchmark::DoNotOptimize(sample_subdivided(surface, DEFAULT_SUBDIVIDE));
}

void BM_Write(benchmark::State& state) {
  const Surface surface = Surface::load(example_folder() / "ZOLVEK.dat");
  const Lattice lattice = sample_subdivided(surface, DEFAULT_SUBDIVIDE);
  const std::string output = (example_folder() / "write.tif").string();
  for (auto _ : state) {
    // A failed write marks the run as an error here, whereas export_grid aborts the program.
    if (!write_geotiff(output, lattice, LABELS)) state.SkipWithError("the write failed");
  }
}

void BM_Export(benchmark::State& state) {
  const fs::path grid = example_folder() / "ZOLVEK.dat";
  for (auto _ : state) export_grid(grid, example_folder() / "export.tif");
}

BENCHMARK(BM_LoadAndFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of the library's own main because the folder must go after the last run:
// the static path's destructor leaves the disk alone.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(example_folder());
  return 0;
}
