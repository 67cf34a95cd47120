// The runs of plain query records in a block, taken block-wise (line ends
// first, each line by its shape: records/read/blocks.h) and record by record (blank
// records passed over, then the plain-record path): the reference that the
// tests and the fuzzers hold the block-wise runs to.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "records/read/blocks.h"
#include "records/read/plain_records.h"

namespace zolvek::test_support {

// A batch of records of a run: offsets in the bytes of the run's start
// (blank records before its first record included) and of the batch's end,
// and its values.
struct PlainBatch {
  std::ptrdiff_t run = 0, end = 0;
  std::vector<double> LAT, LON;
};

// The batches of at most `most` records of every run in `bytes`, record by
// record: at each record start the blank records are passed over, then the
// plain-record path reads; a record that is not plain ends the run and is
// passed over to its LF.
inline std::vector<PlainBatch> plain_batches_by_record(std::span<const char> bytes,
                                                       std::size_t most) {
  const char* const start = bytes.data();
  const char* const end = start + bytes.size();
  std::vector<PlainBatch> batches;
  const char* run = nullptr;
  for (const char* p = start; p < end;) {
    PlainBatch batch;
    std::array<double, 2> query;
    for (const char* q = p; batch.LAT.size() < most;) {
      q = records::read_plain_record(records::after_blank_records(q, end), end,
                                     std::span<double, 2>(query));
      if (q == nullptr) break;
      batch.LAT.push_back(query[0]);
      batch.LON.push_back(query[1]);
      batch.end = q - start;
    }
    if (batch.LAT.empty()) {
      run = nullptr;
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
      continue;
    }
    if (run == nullptr) run = p;
    batch.run = run - start;
    p = start + batch.end;
    batches.push_back(std::move(batch));
  }
  return batches;
}

// The same block-wise (records::for_each_run over records::plain_run);
// `takes` counts the runs tried.
inline std::vector<PlainBatch> plain_batches(std::span<const char> bytes, std::size_t most,
                                             std::size_t* takes = nullptr) {
  const char* const start = bytes.data();
  records::RecordShapes<records::QueryShape> shapes;
  std::vector<double> LAT(most), LON(most);
  std::vector<PlainBatch> batches;
  auto take = [&](const char* p, const char* end) {
    if (takes != nullptr) ++*takes;
    return records::plain_run(p, end, LAT, LON, shapes);
  };
  records::for_each_run(start, start + bytes.size(), take,
                        [&](const char* run, const records::PlainRun& taken) {
                          const auto n = static_cast<std::ptrdiff_t>(taken.count);
                          batches.push_back({run - start,
                                             taken.end - start,
                                             {LAT.begin(), LAT.begin() + n},
                                             {LON.begin(), LON.begin() + n}});
                        });
  return batches;
}

// The first difference between the batches `got` and `want` (values bit for
// bit), for a message; empty when they are the same.
inline std::string batch_difference(const std::vector<PlainBatch>& got,
                                    const std::vector<PlainBatch>& want) {
  auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    const PlainBatch &g = got[i], &w = want[i];
    const std::string which = "batch " + std::to_string(i) + ": ";
    if (g.run != w.run || g.end != w.end) {
      return which + "run from " + std::to_string(g.run) + " to " + std::to_string(g.end) +
             ", record by record from " + std::to_string(w.run) + " to " + std::to_string(w.end);
    }
    if (!same_bits(g.LAT, w.LAT) || !same_bits(g.LON, w.LON)) {
      return which + "other values (" + std::to_string(g.LAT.size()) + " records, " +
             std::to_string(w.LAT.size()) + " record by record)";
    }
  }
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " batches, " + std::to_string(want.size()) +
           " record by record";
  }
  return {};
}

}  // namespace zolvek::test_support
