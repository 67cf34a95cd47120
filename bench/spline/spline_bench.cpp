// The model build and the evaluation on the tool's grid.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "spline/evaluate_batch.h"
#include "spline/model.h"
#include "spline/spline.h"
#include "spline/surface.h"

namespace {

using zolvek::spline::DBS2VL;
using zolvek::spline::INTERPOL_2D;
using zolvek::spline::Model;

// Times the fit of a spline model and its evaluation on a 560 x 160 grid of random values, one
// point at a time and in batches of 128. Grid, points and model are made ahead of each timed loop,
// so that only the fit or the evaluation is counted. A single SearchHint goes from call to call,
// which is why scattered points and a track of neighbouring ones are measured apart. The loops
// wrap their index with a bit mask, so the number of points has to stay a power of two.
constexpr int NX = 560;
constexpr int NY = 160;
// The last nodes of the axes: 0.025f widened to double is slightly above 0.025, so 559 steps from
// -10 end at 3.9750002 and 159 steps from 40 at 43.97500006.
constexpr double X_END = 3.975000208243816;
constexpr double Y_END = 43.97500005923309;

// The tool's geometry with random values.
std::shared_ptr<const zolvek::grid::Grid> random_grid() {
  auto grid = std::make_shared<zolvek::grid::Grid>(zolvek::grid::grid_of(zolvek::grid::TOOL));
  // The fixed seed gives every benchmark and every run the same surface.
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> value(0.0, 30.0);
  for (double& f : grid->FGRID.span()) f = value(random);
  return grid;
}

void BM_INTERPOL_2D(benchmark::State& state) {
  const auto grid = random_grid();
  const int kx = static_cast<int>(state.range(0));
  const int ky = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // The model is a temporary, so releasing it is part of the time of each iteration.
    benchmark::DoNotOptimize(INTERPOL_2D(grid, kx, ky).XYCOEF.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_INTERPOL_2D)->Args({3, 3})->Args({10, 10})->Unit(benchmark::kMillisecond);

using Points = std::vector<std::pair<double, double>>;

Points random_points() {
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> x(-10.0, X_END), y(40.0, Y_END);
  Points points(1 << 16);
  for (auto& p : points) p = {x(random), y(random)};
  return points;
}

// A track across the window in steps of about 100 m: successive points
// share their intervals or lie in the next ones.
Points path_points() {
  Points points(1 << 16);
  for (std::size_t n = 0; n < points.size(); ++n) {
    // s stays below 1, so the track ends just short of (3.97, 43.97), inside the last nodes. At n
    // = 32768, s is 0.5 and the point is (-3.015, 40.9925).
    const double s = static_cast<double>(n) / points.size();
    points[n] = {-10.0 + s * 13.97, 40.0 + 3.97 * s * s};
  }
  return points;
}

void evaluate(benchmark::State& state, const Points& points) {
  const int kx = static_cast<int>(state.range(0));
  const int ky = static_cast<int>(state.range(1));
  const Model model = INTERPOL_2D(random_grid(), kx, ky);
  zolvek::spline::SearchHint hint;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto [x, y] = points[n];
    // 65535 + 1 masked with 65535 gives 0, so the points repeat without a branch or a division in
    // the timed loop.
    n = (n + 1) & (points.size() - 1);
    benchmark::DoNotOptimize(
        DBS2VL(x, y, kx, ky, model.XKNOT, model.YKNOT, NX, NY, model.XYCOEF, hint));
  }
}

void BM_DBS2VL_random(benchmark::State& state) {
  evaluate(state, random_points());
}
void BM_DBS2VL_path(benchmark::State& state) {
  evaluate(state, path_points());
}
BENCHMARK(BM_DBS2VL_random)->Args({3, 3})->Args({2, 2})->Args({4, 4})->Args({11, 11});
BENCHMARK(BM_DBS2VL_path)->Args({3, 3})->Args({4, 4});

// The batch way on the tool's surface, batches of 128 points as the tool
// hands them over, in each vector width that the processor has; per point.
void evaluate_batches(benchmark::State& state, const Points& points,
                      zolvek::spline::evaluation::Lanes lanes) {
  using namespace zolvek::spline;
  // Checked ahead of the model build, so a width the processor lacks is reported as skipped and
  // its code never runs.
  if (!evaluation::supported(lanes)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const Model model = INTERPOL_2D(random_grid(), 3, 3);
  const Surface surface(model);
  std::vector<double> x, y, out(points.size());
  for (auto [px, py] : points) {
    x.push_back(px);
    y.push_back(py);
  }
  constexpr std::size_t BATCH = 128;
  SearchHint hint;
  std::size_t at = 0;
  for (auto _ : state) {
    evaluation::values_3x3(lanes, std::span(x).subspan(at, BATCH), std::span(y).subspan(at, BATCH),
                           std::span(out).subspan(at, BATCH), surface.xknot(), surface.yknot(), NX,
                           NY, surface.coef(), hint);
    benchmark::DoNotOptimize(out.data() + at);
    // at stays a multiple of 128 and 65536 is 512 batches, so no batch crosses the end: after
    // 65408 comes 0.
    at = (at + BATCH) & (points.size() - 1);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BATCH));
}

void BM_Batch3x3_random(benchmark::State& state) {
  // Static, because the library may call this function several times, for each argument and while
  // it settles the iteration count.
  static const Points points = random_points();
  evaluate_batches(state, points, static_cast<zolvek::spline::evaluation::Lanes>(state.range(0)));
}
void BM_Batch3x3_path(benchmark::State& state) {
  static const Points points = path_points();
  evaluate_batches(state, points, static_cast<zolvek::spline::evaluation::Lanes>(state.range(0)));
}
BENCHMARK(BM_Batch3x3_random)->ArgName("lanes")->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_Batch3x3_path)->ArgName("lanes")->Arg(2)->Arg(4)->Arg(8);

}  // namespace
