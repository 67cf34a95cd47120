// Speed of the free-form reader on real file units: query records of
// "latitude longitude", two doubles per read, as the query loop reads them,
// and the grid's records of one number, one double per read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/io/units.h"
#include "records/read/reader.h"

namespace {

namespace records = zolvek::records;

constexpr std::size_t FILE_BYTES = std::size_t{64} << 20;

// A temporary file of query records, removed at the end of the run.
class QueryFile {
 public:
  // Records of two coordinates with 8 decimals, or (grid) one value with 4.
  QueryFile(const char* name, const char* record_end, bool grid = false) {
    std::string dir = (std::filesystem::temp_directory_path() / "zolvek-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    path_ = (dir_ / name).string();
    std::string text;
    text.reserve(FILE_BYTES + 64);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    char line[64];
    while (text.size() < FILE_BYTES) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const double lat = 40.0 + static_cast<double>(state % 400'000'000) * 1e-8;
      const double lon = -10.0 + static_cast<double>((state >> 32) % 1'400'000'000) * 1e-8;
      const int length =
          grid ? std::snprintf(line, sizeof line, "%.4f%s", lat + 7.5, record_end)
               : std::snprintf(line, sizeof line, "%.8f %.8f%s", lat, lon, record_end);
      text.append(line, static_cast<std::size_t>(length));
      ++records_;
    }
    std::ofstream(path_, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    bytes_ = text.size();
  }
  ~QueryFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }
  std::size_t bytes() const { return bytes_; }
  std::size_t records() const { return records_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::size_t bytes_ = 0;
  std::size_t records_ = 0;
};

template <typename T, std::size_t ITEMS = 2>
void read_queries(benchmark::State& state, const QueryFile& file) {
  for (auto _ : state) {
    records::open_input(1, file.path());
    T pair[ITEMS] = {};
    std::size_t count = 0;
    while (records::read(1, pair, records::AtEnd::Report) == records::ReadResult::Done) ++count;
    records::close(1);
    benchmark::DoNotOptimize(pair);
    if (count != file.records()) state.SkipWithError("wrong number of records");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}

void BM_QueriesIntoDoubles(benchmark::State& state) {
  static const QueryFile file("queries-lf.dat", "\n");
  read_queries<double>(state, file);
}
BENCHMARK(BM_QueriesIntoDoubles)->Unit(benchmark::kMillisecond);

void BM_QueriesIntoDoublesCrLf(benchmark::State& state) {
  static const QueryFile file("queries-crlf.dat", "\r\n");
  read_queries<double>(state, file);
}
BENCHMARK(BM_QueriesIntoDoublesCrLf)->Unit(benchmark::kMillisecond);

void BM_QueriesIntoSingles(benchmark::State& state) {
  static const QueryFile file("queries-single.dat", "\n");
  read_queries<float>(state, file);
}
BENCHMARK(BM_QueriesIntoSingles)->Unit(benchmark::kMillisecond);

// The grid's records ("47.8669" CR LF), one read per number: the time per
// read is the time per item.
void BM_GridRecords(benchmark::State& state) {
  static const QueryFile file("grid.dat", "\r\n", true);
  read_queries<double, 1>(state, file);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.records()));
}
BENCHMARK(BM_GridRecords)->Unit(benchmark::kMillisecond);

// One read of two values from a single record of 64 MiB: the rest of the
// record is skipped in one pass through a one-block buffer.
void BM_SkipLongRecord(benchmark::State& state) {
  static const QueryFile file("long-record.dat", " ");  // the records joined by blanks
  for (auto _ : state) {
    records::open_input(1, file.path());
    double pair[2];
    records::read(1, pair, records::AtEnd::Fail);
    if (records::input(1).capacity() != records::INPUT_BLOCK) state.SkipWithError("buffer grew");
    records::close(1);
    benchmark::DoNotOptimize(pair);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}
BENCHMARK(BM_SkipLongRecord)->Unit(benchmark::kMillisecond);

}  // namespace
