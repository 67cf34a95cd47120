// The window batch of values with their gradients against the window batch
// of values alone, per point, side by side on the same points of two models:
// the tool's grid (560 x 160 nodes, orders 3 x 3) and EGM96 15' as a GTX file
// (proj-data's /usr/share/proj/egm96_15.gtx, or the file in ZOLVEK_EGM96;
// skipped when there is none). Random points of the model's window, and a
// track of about 100 m steps.
//
//   build/release/bench/spline/bench_spline --benchmark_filter=Window
//
// The ratio of the rates (items_per_second) of BM_WindowValuesAndGradients
// and BM_WindowValues with the same arguments is the figure to watch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "loading/loading.h"
#include "spline/model.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace {

using namespace zolvek;

// The tool's grid with a smooth surface of some metres and a ripple of a
// few centimetres.
spline::Model tool_model() {
  const grid::Geometry g = grid::TOOL;
  std::vector<double> values(g.nodes());
  for (int j = 0; j < g.NY; ++j) {
    for (int i = 0; i < g.NX; ++i) {
      values[static_cast<std::size_t>(i) + static_cast<std::size_t>(g.NX) * j] =
          50.0 + 3.0 * std::sin(0.05 * i) * std::cos(0.07 * j) + 0.03 * std::sin(1.3 * i + j);
    }
  }
  return spline::INTERPOL_2D(std::make_shared<grid::Grid>(grid::grid_of(g, std::move(values))),
                             grid::KX, grid::KY);
}

std::optional<spline::Model> egm96_model() {
  const char* set = std::getenv("ZOLVEK_EGM96");
  const std::string file = set != nullptr ? set : "/usr/share/proj/egm96_15.gtx";
  if (!std::filesystem::exists(file)) return std::nullopt;
  loading::Source source;
  source.file = file;
  return loading::load(source).model;
}

struct Points {
  std::vector<double> lat, lon;
  static constexpr std::size_t COUNT = 1 << 16;
};

// Random points of the window (a global model's longitudes from -180 to 180).
Points random_points(const grid::Window& w, bool global) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> lat(w.lat_min, w.lat_max);
  std::uniform_real_distribution<double> lon(global ? -180.0 : w.lon_min,
                                             global ? 180.0 : w.lon_max);
  Points p;
  for (std::size_t n = 0; n < Points::COUNT; ++n) {
    p.lat.push_back(lat(random));
    p.lon.push_back(lon(random));
  }
  return p;
}

// A track across the window from its south-west towards its north-east.
Points track_points(const grid::Window& w, bool global) {
  const double west = global ? -180.0 : w.lon_min, east = global ? 180.0 : w.lon_max;
  Points p;
  for (std::size_t n = 0; n < Points::COUNT; ++n) {
    const double along = static_cast<double>(n) / Points::COUNT;
    p.lat.push_back(w.lat_min + (w.lat_max - w.lat_min) * 0.999 * along * along);
    p.lon.push_back(west + (east - west) * 0.999 * along);
  }
  return p;
}

// A model with its surface, window and points.
struct Case {
  spline::Model model;
  spline::Surface surface{model};
  grid::Window window = model.window();
  Points random = random_points(window, model.global());
  Points track = track_points(window, model.global());

  explicit Case(spline::Model m) : model(std::move(m)) {}
  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;
};

// Argument 0: the tool's grid, 1: EGM96 (nullptr when there is no file).
const Case* case_of(std::int64_t model) {
  static const Case tool(tool_model());
  static const std::unique_ptr<const Case> egm96 = [] {
    std::optional<spline::Model> m = egm96_model();
    return m ? std::make_unique<const Case>(std::move(*m)) : nullptr;
  }();
  return model == 0 ? &tool : egm96.get();
}

constexpr std::size_t BATCH = 1024;

// Batches of BATCH points in turn through evaluate(case, lat, lon, at), per point.
template <typename Evaluate>
void batches(benchmark::State& state, Evaluate evaluate) {
  const Case* c = case_of(state.range(0));
  if (c == nullptr) {
    state.SkipWithError("no EGM96 file (install proj-data or set ZOLVEK_EGM96)");
    return;
  }
  const Points& p = state.range(1) == 0 ? c->random : c->track;
  std::size_t at = 0;
  for (auto _ : state) {
    evaluate(*c, std::span(p.lat).subspan(at, BATCH), std::span(p.lon).subspan(at, BATCH), at);
    at = (at + BATCH) & (Points::COUNT - 1);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BATCH));
}

void BM_WindowValues(benchmark::State& state) {
  std::vector<float> value(Points::COUNT);
  spline::SearchHint hint;
  batches(state, [&](const Case& c, std::span<const double> lat, std::span<const double> lon,
                     std::size_t at) {
    spline::window_values(c.surface, c.window, spline::NaNCoordinate::Outside, lat, lon,
                          std::span(value).subspan(at, BATCH), NAN, hint);
    benchmark::DoNotOptimize(value.data() + at);
  });
}

void BM_WindowValuesAndGradients(benchmark::State& state) {
  std::vector<float> value(Points::COUNT);
  std::vector<double> dlat(Points::COUNT), dlon(Points::COUNT);
  spline::SearchHint hint;
  batches(state, [&](const Case& c, std::span<const double> lat, std::span<const double> lon,
                     std::size_t at) {
    spline::window_values_and_gradients(c.surface, c.window, spline::NaNCoordinate::Outside, lat,
                                        lon, std::span(value).subspan(at, BATCH),
                                        std::span(dlat).subspan(at, BATCH),
                                        std::span(dlon).subspan(at, BATCH), NAN, hint);
    benchmark::DoNotOptimize(value.data() + at);
    benchmark::DoNotOptimize(dlat.data() + at);
    benchmark::DoNotOptimize(dlon.data() + at);
  });
}

// Arguments: the model (0 the tool's grid, 1 EGM96), the points (0 random, 1 the track).
void arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"egm96", "track"});
  for (int model : {0, 1}) {
    for (int track : {0, 1}) b->Args({model, track});
  }
}

BENCHMARK(BM_WindowValues)->Apply(arguments);
BENCHMARK(BM_WindowValuesAndGradients)->Apply(arguments);

}  // namespace
