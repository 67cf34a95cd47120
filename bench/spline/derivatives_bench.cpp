// The value with both first derivatives against the value alone, on a
// surface of the tool's size and orders, per point: the one-point forms and
// batches of 128 points, at random points and along a track.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "spline/derivatives.h"
#include "spline/evaluate_batch.h"
#include "spline/spline.h"

namespace {

using namespace zolvek::spline;

// 560 x 160 random values in [0, 30] on the tool's axes, fitted with orders
// 3 x 3 on the knot rule's knots.
struct ToolSurface {
  static constexpr int NX = 560, NY = 160, K = 3;
  std::vector<double> xknot, yknot, coef;

  ToolSurface() : xknot(NX + K), yknot(NY + K), coef(NX * NY) {
    const double step = static_cast<double>(0.025f);
    std::vector<double> x(NX), y(NY), f(NX * NY);
    for (int i = 0; i < NX; ++i) x[i] = -10.0 + i * step;
    for (int j = 0; j < NY; ++j) y[j] = 40.0 + j * step;
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> value(0.0, 30.0);
    for (double& v : f) v = value(random);
    DBSNAK(NX, x, K, xknot);
    DBSNAK(NY, y, K, yknot);
    DBS2IN(NX, x, NY, y, f, NX, K, K, xknot, yknot, coef);
  }
};

const ToolSurface& surface() {
  static const ToolSurface s;
  return s;
}

// 2^16 points of the domain, as two coordinate arrays.
struct Points {
  std::vector<double> x, y;
  static constexpr std::size_t COUNT = 1 << 16;
};

Points random_points() {
  std::mt19937_64 random(2);
  const ToolSurface& s = surface();
  std::uniform_real_distribution<double> x(s.xknot.front(), s.xknot.back());
  std::uniform_real_distribution<double> y(s.yknot.front(), s.yknot.back());
  Points p;
  for (std::size_t n = 0; n < Points::COUNT; ++n) {
    p.x.push_back(x(random));
    p.y.push_back(y(random));
  }
  return p;
}

// A diagonal track in steps of about 100 m.
Points track_points() {
  Points p;
  for (std::size_t n = 0; n < Points::COUNT; ++n) {
    const double along = static_cast<double>(n) / Points::COUNT;
    p.x.push_back(-10.0 + 13.97 * along);
    p.y.push_back(40.0 + 3.97 * along * along);
  }
  return p;
}

const Points& points_of(std::int64_t kind) {
  static const Points random = random_points(), track = track_points();
  return kind == 0 ? random : track;
}

constexpr std::size_t BATCH = 128;

// Batches of points in turn through `evaluate(x, y, at)`, per point.
template <typename Evaluate>
void batches(benchmark::State& state, Evaluate evaluate) {
  const Points& p = points_of(state.range(0));
  std::size_t at = 0;
  for (auto _ : state) {
    evaluate(std::span(p.x).subspan(at, BATCH), std::span(p.y).subspan(at, BATCH), at);
    at = (at + BATCH) & (Points::COUNT - 1);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BATCH));
}

void BM_BatchValue(benchmark::State& state) {
  const ToolSurface& s = surface();
  std::vector<double> out(Points::COUNT);
  SearchHint hint;
  const evaluation::Lanes lanes = evaluation::widest_lanes();
  batches(state, [&](std::span<const double> x, std::span<const double> y, std::size_t at) {
    evaluation::values_3x3(lanes, x, y, std::span(out).subspan(at, BATCH), s.xknot, s.yknot,
                           ToolSurface::NX, ToolSurface::NY, s.coef, hint);
    benchmark::DoNotOptimize(out.data() + at);
  });
}

void BM_BatchValueAndGradient(benchmark::State& state) {
  const ToolSurface& s = surface();
  std::vector<ValueAndGradient> out(Points::COUNT);
  SearchHint hint;
  batches(state, [&](std::span<const double> x, std::span<const double> y, std::size_t at) {
    values_and_gradients(x, y, std::span(out).subspan(at, BATCH), ToolSurface::K, ToolSurface::K,
                         s.xknot, s.yknot, ToolSurface::NX, ToolSurface::NY, s.coef, hint);
    benchmark::DoNotOptimize(out.data() + at);
  });
}

// The one-point forms, point after point through `evaluate(x, y, hint)`.
template <typename Evaluate>
void one_point(benchmark::State& state, Evaluate evaluate) {
  const Points& p = points_of(state.range(0));
  SearchHint hint;
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluate(p.x[n], p.y[n], hint));
    n = (n + 1) & (Points::COUNT - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OnePointValue(benchmark::State& state) {
  const ToolSurface& s = surface();
  one_point(state, [&](double x, double y, SearchHint& hint) {
    return DBS2VL(x, y, 3, 3, s.xknot, s.yknot, ToolSurface::NX, ToolSurface::NY, s.coef, hint);
  });
}

void BM_OnePointValueAndGradient(benchmark::State& state) {
  const ToolSurface& s = surface();
  one_point(state, [&](double x, double y, SearchHint& hint) {
    return value_and_gradient(x, y, 3, 3, s.xknot, s.yknot, ToolSurface::NX, ToolSurface::NY,
                              s.coef, hint);
  });
}

// Argument 0: random points; 1: the track.
BENCHMARK(BM_BatchValue)->ArgName("track")->Arg(0)->Arg(1);
BENCHMARK(BM_BatchValueAndGradient)->ArgName("track")->Arg(0)->Arg(1);
BENCHMARK(BM_OnePointValue)->ArgName("track")->Arg(0)->Arg(1);
BENCHMARK(BM_OnePointValueAndGradient)->ArgName("track")->Arg(0)->Arg(1);

}  // namespace
