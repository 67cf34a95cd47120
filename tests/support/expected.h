// The texts that tests expect: failure lines, records and single fields,
// built here once rather than by the code under test.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "records/write/writer.h"

namespace zolvek::test_support {

// The line of failure n on the unit connected to the file, as it ends the run.
inline std::string failure_line(int n, std::string_view message, int unit,
                                const std::filesystem::path& file) {
  return "zolvek: severe (" + std::to_string(n) + "): " + std::string(message) + ", unit " +
         std::to_string(unit) + ", file " + file.string();
}

// The same line as standard error receives it, CR LF included.
inline std::string failure_record(int n, std::string_view message, int unit,
                                  const std::filesystem::path& file) {
  return failure_line(n, message, unit, file) + "\r\n";
}

// Records joined, each followed by CR LF.
template <typename Range>
std::string records_of(const Range& records) {
  std::string text;
  for (std::string_view record : records) {
    text += record;
    text += "\r\n";
  }
  return text;
}
inline std::string records_of(std::initializer_list<std::string_view> records) {
  return records_of<std::initializer_list<std::string_view>>(records);
}

// The record that the writer makes of the given singles.
inline std::string singles(std::initializer_list<float> values) {
  std::string record;
  for (float v : values) record += records::render_real(v);
  return record + "\r\n";
}

}  // namespace zolvek::test_support
