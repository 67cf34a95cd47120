// Reading EGM96 15' (1440 x 721 nodes, proj-data's egm96_15.gtx): the first
// read of a process once; then reads of an already started process, the
// test of the file's kind alone, and the same model as a GeoTIFF (written
// once by GDAL), which is read through GDAL.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdal_priv.h>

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

// EGM96 as an untiled GeoTIFF of singles, written once beside the process's
// other temporary files.
const std::filesystem::path& egm96_geotiff() {
  static const std::filesystem::path file = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zolvek-bench-models-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path tiff = std::filesystem::path(pattern) / "egm96_15.tif";
    GDALAllRegister();
    GDALDataset* source = GDALDataset::Open(EGM96.c_str(), GDAL_OF_RASTER);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* copy = source == nullptr ? nullptr
                                          : driver->CreateCopy(tiff.c_str(), source, FALSE, nullptr,
                                                               nullptr, nullptr);
    if (copy == nullptr) std::abort();
    GDALClose(copy);
    GDALClose(source);
    std::atexit([] { std::filesystem::remove_all(egm96_geotiff().parent_path()); });
    return tiff;
  }();
  return file;
}

void read_egm96_geotiff(benchmark::State& state) {
  if (!have_egm96(state)) return;
  const std::filesystem::path& file = egm96_geotiff();
  for (auto _ : state) {
    const zolvek::models::Raster raster = zolvek::models::read_model(file);
    benchmark::DoNotOptimize(raster.values.data());
  }
}

}  // namespace

// Registered first, so that it is the process's first read.
BENCHMARK(read_egm96)
    ->Name("read_egm96/first_in_process")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_egm96)->Unit(benchmark::kMillisecond);
BENCHMARK(kind_of_egm96)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_egm96_geotiff)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
