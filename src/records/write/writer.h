// The free-form writer: output statements of integers, reals and texts laid
// out in records of at most 80 characters, each beginning with a blank and
// ended by CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolvek::records {

// The longest record the writer produces, CR LF not counted.
inline constexpr std::size_t RECORD_LIMIT = 80;

// The 12-character field of an integer.
std::string render_integer(std::int32_t value);
// The 15-character field of a single real, the 24-character field of a double.
std::string render_real(float value);
std::string render_real(double value);

// One output statement at a time: begin(unit), put(...) for each item, end().
// Every record is handed to the unit as soon as it is ended, so that what was
// written before a later failure is in the file.
class FreeFormWriter {
 public:
  void begin(int unit);
  void put(std::int32_t value);
  void put(float value);
  void put(double value);
  void put(std::string_view text);
  void end();

 private:
  enum class Kind { none, number, text };

  std::size_t room() const { return RECORD_LIMIT - length_; }
  void append(std::string_view chars);
  void put_number(std::string_view field);
  void start_record();
  void end_record();

  int unit_ = 0;
  std::array<char, RECORD_LIMIT> record_{};
  std::size_t length_ = 0;
  bool at_record_start_ = true;
  Kind previous_ = Kind::none;
};

}  // namespace zolvek::records
