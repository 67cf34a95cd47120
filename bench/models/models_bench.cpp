// Reading EGM96 15' (1440 x 721 nodes, proj-data's egm96_15.gtx): the first
// read of a process, which registers GDAL's drivers, once; then reads of an
// already started process, and the test of the file's kind alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "models/models.h"

namespace {

const std::filesystem::path EGM96 = "/usr/share/proj/egm96_15.gtx";

bool have_egm96(benchmark::State& state) {
  if (std::filesystem::exists(EGM96)) return true;
  state.SkipWithError("/usr/share/proj/egm96_15.gtx is missing: install proj-data");
  return false;
}

void read_egm96(benchmark::State& state) {
  if (!have_egm96(state)) return;
  for (auto _ : state) {
    const zolvek::models::Raster raster = zolvek::models::read_model(EGM96);
    benchmark::DoNotOptimize(raster.values.data());
  }
  state.counters["nodes"] = 1440.0 * 721.0;
}

void kind_of_egm96(benchmark::State& state) {
  if (!have_egm96(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(zolvek::models::is_text_grid(EGM96));
}

}  // namespace

// Registered first, so that it is the process's first read.
BENCHMARK(read_egm96)
    ->Name("read_egm96/first_in_process")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_egm96)->Unit(benchmark::kMillisecond);
BENCHMARK(kind_of_egm96)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
