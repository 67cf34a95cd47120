// Speed of the calculator's layers on their own: query lines read (decimals,
// angles with hemisphere letters, CSV with fields passed through) and answers
// written in each format, for comparison with the fixed record's fields.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "calculator/formats.h"
#include "calculator/reading.h"
#include "support/random.h"

namespace {

using namespace zolvek::calculator;

constexpr std::size_t LINES = 4096;

// With no precision given, std::to_chars writes the fewest digits that read back as the same
// double, at most 24 characters, so 32 cannot overflow and the error code goes unread. It adds no
// terminator, so the string is built from the two pointers.
std::string shortest(double value) {
  char buffer[32];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

// Query lines over the window in one of three shapes.
std::vector<std::string> lines(int shape) {
  // The seed is fixed, so a shape gives the same lines on every call and runs can be compared.
  zolvek::test_support::Xorshift random(0x9E3779B97F4A7C15u);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < LINES; ++i) {
    double lat = random.uniform(40.0, 44.0), lon = random.uniform(-10.0, 4.0);
    if (shape == 0) {
      out.push_back(shortest(lat) + " " + shortest(lon));
    } else if (shape == 1) {
      auto dms = [&](double v, char letter) {
        // Truncation gives whole degrees, then whole minutes, and needs v to be non-negative. For
        // 40.2578125, d is 40, m is 15 (from 15.46875) and the remaining 0.46875 minutes make
        // 28.125 seconds: 40d15'28.125"N.
        int d = static_cast<int>(v), m = static_cast<int>((v - d) * 60);
        return std::to_string(d) + "d" + std::to_string(m) + "'" +
               shortest(((v - d) * 60 - m) * 60) + "\"" + letter;
      };
      // The sign moves into the letter, so dms gets a magnitude: -3.5 becomes 3d30'0"W.
      out.push_back(dms(lat, 'N') + " " + dms(lon < 0 ? -lon : lon, lon < 0 ? 'W' : 'E'));
    } else {
      // The line keeps a carriage return but no line feed, like a CR LF file split at its line
      // feeds.
      out.push_back(shortest(lat) + "," + shortest(lon) + ",123.456,\"station " +
                    std::to_string(i) + "\",ok\r");
    }
  }
  return out;
}

void read_lines(benchmark::State& state, int shape) {
  const std::vector<std::string> input = lines(shape);
  Record record;
  for (auto _ : state) {
    for (const std::string& line : input) {
      benchmark::DoNotOptimize(read_record(line, Columns{}, record));
      benchmark::DoNotOptimize(record.lat);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

void BM_ReadDecimals(benchmark::State& state) {
  read_lines(state, 0);
}
BENCHMARK(BM_ReadDecimals);
void BM_ReadAngles(benchmark::State& state) {
  read_lines(state, 1);
}
BENCHMARK(BM_ReadAngles);
void BM_ReadCsv(benchmark::State& state) {
  read_lines(state, 2);
}
BENCHMARK(BM_ReadCsv);

template <class Put>
void write_answers(benchmark::State& state, const Layout& layout, Put put) {
  const std::vector<std::string> input = lines(2);
  std::vector<Record> records(input.size());
  // Reading is done before the timed loop, so only filling and writing the answers is measured.
  for (std::size_t i = 0; i < input.size(); ++i) read_record(input[i], Columns{}, records[i]);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const Record& record : records) {
      Answer answer;
      answer.lat = record.lat;
      answer.lon = record.lon;
      answer.value = record.lat * 1.25 - 1.0;
      answer.rest = record.rest;
      put(out, layout, answer);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}

void BM_WriteText(benchmark::State& state) {
  write_answers(state, Layout{}, put_text);
}
BENCHMARK(BM_WriteText);
void BM_WriteTextDecimals(benchmark::State& state) {
  // Same records and writer as BM_WriteText, so a difference in rate comes from the layout.
  write_answers(state, Layout{false, false, false, 3}, put_text);
}
BENCHMARK(BM_WriteTextDecimals);
void BM_WriteCsv(benchmark::State& state) {
  write_answers(state, Layout{}, put_csv);
}
BENCHMARK(BM_WriteCsv);
void BM_WriteJson(benchmark::State& state) {
  write_answers(state, Layout{}, put_json);
}
BENCHMARK(BM_WriteJson);

}  // namespace
