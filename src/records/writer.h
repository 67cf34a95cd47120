// The free-form writer: output statements of integers, reals and texts laid
// out in records of at most 80 characters, each beginning with a blank and
// ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolvek::records {

// The 12-character field of an integer.
std::string render_integer(std::int32_t value);
// The 15-character field of a single real, the 24-character field of a double.
std::string render_real(float value);
std::string render_real(double value);

// One output statement at a time: begin(unit), put(...) for each item, end().
class FreeFormWriter {
 public:
  void begin(int unit);
  void put(std::int32_t value);
  void put(float value);
  void put(double value);
  void put(std::string_view text);
  void end();
  // (the state of the statement in progress is private to the implementation)
};

}  // namespace zolvek::records
