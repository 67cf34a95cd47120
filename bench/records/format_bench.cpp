// Speed of the answer file's fixed-point fields and of the free-form fields.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "records/write/answer_format.h"
#include "records/write/writer.h"
#include "support/fixed.h"

namespace {

using zolvek::records::render_real;
using zolvek::test_support::put_fixed;

constexpr std::size_t VALUES = 4096;

// Deterministic values spread over a range.
std::vector<double> spread(double low, double high) {
  std::vector<double> values(VALUES);
  // The state must not start at zero, because the xorshift steps would then yield zero for good.
  // Each call restarts from this seed, so spreads over different ranges hold the same fractions at
  // the same index.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (double& v : values) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits fit a double exactly, and scaling by 2^-53 gives a fraction from 0 up to but
    // not including 1. A fraction of 0.5 between 40 and 44 gives 42.
    v = low + (high - low) * static_cast<double>(state >> 11) * 0x1p-53;
  }
  return values;
}

template <typename T>
void fixed_fields(benchmark::State& state, const std::vector<T>& values, int width, int decimals) {
  std::vector<char> out(VALUES * static_cast<std::size_t>(width));
  for (auto _ : state) {
    char* p = out.data();
    // The returned pointer is where the next field starts, so the fields lie end to end; the
    // buffer allows exactly width characters for each.
    for (T v : values) p = put_fixed(p, v, width, decimals);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_FixedLatitude(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static const auto values = spread(40.0, 44.0);
  // Two digits, the point and eight decimals fill all 11 characters; longitudes get a twelfth for
  // the minus sign, as in -10.00000000.
  fixed_fields(state, values, 11, 8);
}
BENCHMARK(BM_FixedLatitude);

void BM_FixedLongitude(benchmark::State& state) {
  static const auto values = spread(-10.0, 4.0);
  fixed_fields(state, values, 12, 8);
}
BENCHMARK(BM_FixedLongitude);

void BM_FixedValue(benchmark::State& state) {
  static const auto values = [] {
    std::vector<float> singles;
    for (double v : spread(-5.0, 105.0)) singles.push_back(static_cast<float>(v));
    return singles;
  }();
  // The range goes past what six characters hold: -5.000 just fits, while 100.000 would need
  // seven.
  fixed_fields(state, values, 6, 3);
}
BENCHMARK(BM_FixedValue);

// One answer record's three fields together, as the query tool writes them.
void BM_FixedAnswerFields(benchmark::State& state) {
  static const auto latitudes = spread(40.0, 44.0);
  static const auto longitudes = spread(-10.0, 4.0);
  static const auto values = spread(-5.0, 105.0);
  std::vector<char> out(VALUES * 35);
  for (auto _ : state) {
    char* p = out.data();
    for (std::size_t i = 0; i < VALUES; ++i) {
      p = put_fixed(p, latitudes[i], 11, 8);
      p = put_fixed(p, longitudes[i], 12, 8);
      // The narrowing to single happens inside the timed loop here, unlike in BM_FixedValue.
      p = put_fixed(p, static_cast<float>(values[i]), 6, 3);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts fields, three to a record, whereas BM_PutAnswers counts records; multiply its rate by
  // three before comparing.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(3 * VALUES));
}
BENCHMARK(BM_FixedAnswerFields);

// Answer records in a batch with their record ends, as the tool writes them,
// one by one (path 0) and two by two (1); per record.
void BM_PutAnswers(benchmark::State& state) {
  static const auto latitudes = spread(40.0, 44.0);
  static const auto longitudes = spread(-10.0, 4.0);
  static const auto values = [] {
    std::vector<float> singles;
    for (double v : spread(-5.0, 105.0)) singles.push_back(static_cast<float>(v));
    return singles;
  }();
  using namespace zolvek::records::answer_format;
  const auto path = static_cast<AnswerPath>(state.range(0));
  // Must come before put_answers is called with this path; only this argument's run is reported as
  // skipped.
  if (!supported(path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  // Two of the 37 characters are for the "\r\n" record end.
  std::vector<char> out(VALUES * 37);
  for (auto _ : state) {
    benchmark::DoNotOptimize(put_answers(path, out.data(), latitudes, longitudes, values, "\r\n"));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(VALUES));
}
BENCHMARK(BM_PutAnswers)->ArgName("path")->Arg(0)->Arg(1);

template <typename T>
void real_fields(benchmark::State& state) {
  // Both instantiations start from the same doubles, so the single version's time includes the
  // conversion to float.
  static const auto values = spread(-1000.0, 1000.0);
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(render_real(static_cast<T>(v)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(real_fields<float>)->Name("BM_RenderRealSingle");
BENCHMARK(real_fields<double>)->Name("BM_RenderRealDouble");

}  // namespace
