// The calculator's query records on arbitrary lines: the reading never
// crashes; a refusal names a field of the line and a text inside it; an
// accepted record holds finite numbers and reads back to the same doubles and
// the same other fields when printed again (shortest round trip, comma
// separated); a header is never also a record; and the answers in JSON carry
// no raw control character.
//
// The first byte chooses the columns, the rest is the line.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/formats.h"
#include "calculator/reading.h"
#include "calculator_columns.h"
#include "fuzz_support.h"

namespace zolvek::fuzz {
namespace {

using namespace calculator;

std::string shortest(double value) {
  std::array<char, 64> buffer;
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr};
}

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The record printed again: its numbers in their columns, its other fields as
// written in the others, all separated by ", ".
std::string reprinted(const Record& record, const Columns& columns) {
  std::vector<std::string> fields;
  std::size_t next_rest = 0;
  int count = static_cast<int>(record.rest.size()) + 2 + (columns.h > 0) + (columns.sigma_h > 0);
  for (int field = 1; field <= count; ++field) {
    if (field == columns.lat)
      fields.push_back(shortest(record.lat));
    else if (field == columns.lon)
      fields.push_back(shortest(record.lon));
    else if (field == columns.h)
      fields.push_back(shortest(*record.h));
    else if (field == columns.sigma_h)
      fields.push_back(shortest(*record.sigma_h));
    else
      fields.emplace_back(record.rest[next_rest++].text);
  }
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ", ";
    line += fields[i];
  }
  // One CR at the end of a line is its line end (CR LF files): a last field
  // that ends in a CR keeps it only with one more CR behind it.
  if (line.ends_with('\r')) line += '\r';
  return line;
}

void check_reprint(const Record& record, const Columns& columns) {
  expect(std::isfinite(record.lat) && std::isfinite(record.lon), "a coordinate is not finite");
  std::string line = reprinted(record, columns);
  Record again;
  std::optional<ReadFailure> failure = read_record(line, columns, again);
  if (failure) defect("the record printed again is refused: " + line + ": " + describe(*failure));
  expect(same(again.lat, record.lat) && same(again.lon, record.lon), "other coordinates: " + line);
  expect(again.h.has_value() == record.h.has_value() && (!record.h || same(*again.h, *record.h)),
         "another height: " + line);
  expect(again.sigma_h.has_value() == record.sigma_h.has_value() &&
             (!record.sigma_h || same(*again.sigma_h, *record.sigma_h)),
         "another sigma: " + line);
  expect(again.rest.size() == record.rest.size(), "another number of other fields: " + line);
  for (std::size_t i = 0; i < record.rest.size(); ++i)
    expect(again.rest[i].text == record.rest[i].text, "another field: " + line);
}

void check_json(const Record& record) {
  std::string out;
  Answer answer;
  answer.lat = record.lat;
  answer.lon = record.lon;
  answer.h = record.h;
  answer.rest = record.rest;
  put_json(out, Layout{true, false, false, -1}, answer);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    expect(static_cast<unsigned char>(out[i]) >= 0x20, "a control character in JSON");
  expect(out.back() == '\n', "a JSON line without its end");
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  if (size == 0) return 0;
  Columns columns = columns_for(data[0]);
  std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  Record record;
  std::optional<ReadFailure> failure = read_record(line, columns, record);
  bool header = read_header(line, columns).has_value();
  if (failure) {
    expect(failure->field >= 0, "a negative field number");
    expect(failure->text.data() >= line.data() &&
               failure->text.data() + failure->text.size() <= line.data() + line.size(),
           "the failure's text lies outside the line");
    expect(!describe(*failure).empty(), "a failure without words");
    std::string out;
    put_json_error(out, 1, *failure);
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
      expect(static_cast<unsigned char>(out[i]) >= 0x20, "a control character in a JSON error");
    return 0;
  }
  if (record.kind != LineKind::data) {
    expect(!header, "a blank or comment line taken for a header");
    return 0;
  }
  expect(!header, "a record taken for a header");
  check_reprint(record, columns);
  check_json(record);
  return 0;
}
