// The one-pass reading of the common query line against the full reading:
// wherever the first takes a line, the second accepts it with the same
// record (the same doubles bit for bit, the same texts at the same places,
// the same other fields).
//
// The first byte chooses the columns, the rest is the line.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calculator/reading.h"
#include "calculator_columns.h"
#include "fuzz_support.h"

namespace zolvek::fuzz {
namespace {

using namespace calculator;

bool same(std::optional<double> a, std::optional<double> b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

bool same_place(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size();
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  if (size == 0) return 0;
  const Columns columns = columns_for(data[0]);
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  Record plain, full;
  if (!read_plain_record(line, columns, plain)) return 0;
  const std::optional<ReadFailure> failure = read_any_record(line, columns, full);
  if (failure) defect("taken by the one pass, refused by the full reading: " + describe(*failure));
  expect(plain.kind == full.kind, "another kind of line");
  expect(same(plain.lat, full.lat) && same(plain.lon, full.lon), "other coordinates");
  expect(same(plain.h, full.h) && same(plain.sigma_h, full.sigma_h), "another height or sigma");
  expect(same_place(plain.lat_text, full.lat_text) && same_place(plain.lon_text, full.lon_text),
         "other texts of the coordinates");
  expect(plain.rest.size() == full.rest.size(), "another number of other fields");
  for (std::size_t i = 0; i < plain.rest.size(); ++i)
    expect(same_place(plain.rest[i].text, full.rest[i].text) &&
               plain.rest[i].quoted == full.rest[i].quoted,
           "another field");
  return 0;
}
