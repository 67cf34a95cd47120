#include "records/write/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "records/io/units.h"

namespace zolvek::records {
namespace {

constexpr std::size_t INTEGER_WIDTH = 12;

// The field of a real kind: width, significant digits, exponent digits.
struct RealLayout {
  std::size_t width;
  int digits;
  int exponent_digits;
};
constexpr RealLayout SINGLE_LAYOUT{15, 7, 2};
constexpr RealLayout DOUBLE_LAYOUT{24, 15, 3};

// A positive value rounded to a number of significant digits (to nearest,
// ties to even, on the exact binary value): the digits, the first of them
// nonzero, and the decimal exponent of the first digit.
struct Rounded {
  std::string digits;
  int exponent;
};

template <typename T>
Rounded round_to_significant(T magnitude, int count) {
  // to_chars gives the exactly rounded digits as "D.DDDe+XX" ("De+XX" for one digit).
  char text[64];
  auto result =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, count - 1);
  const char* e = text + 1 + (count > 1 ? count : 0);
  Rounded rounded;
  rounded.digits.push_back(text[0]);
  if (count > 1) rounded.digits.append(text + 2, static_cast<std::size_t>(count - 1));
  const char* exponent_start = e + 1;
  if (*exponent_start == '+') ++exponent_start;
  std::from_chars(exponent_start, result.ptr, rounded.exponent);
  return rounded;
}

std::string right_justified(std::string_view text, std::size_t width) {
  std::string field(width - text.size(), ' ');
  field += text;
  return field;
}

std::string left_justified(std::string_view text, std::size_t width) {
  std::string field(text);
  field.resize(width, ' ');
  return field;
}

// d significant digits with the point after the integer digits ("0." when r < 1),
// right-justified in the sub-field, then e + 2 blanks.
std::string fixed_form(bool negative, const Rounded& r, const RealLayout& layout) {
  std::string text = negative ? "-" : "";
  if (r.exponent < 0) {
    text += "0.";
    text += r.digits;
  } else {
    std::size_t integer_digits = static_cast<std::size_t>(r.exponent) + 1;
    text.append(r.digits, 0, integer_digits);
    text += '.';
    text.append(r.digits, integer_digits);
  }
  std::size_t blanks = static_cast<std::size_t>(layout.exponent_digits) + 2;
  return right_justified(text, layout.width - blanks) + std::string(blanks, ' ');
}

// d + 1 significant digits as D.DDD...E±XX, right-justified in the field.
template <typename T>
std::string exponent_form(bool negative, T magnitude, const RealLayout& layout) {
  Rounded r = magnitude == 0 ? Rounded{std::string(layout.digits + 1, '0'), 0}
                             : round_to_significant(magnitude, layout.digits + 1);
  std::string text = negative ? "-" : "";
  text += r.digits[0];
  text += '.';
  text.append(r.digits, 1);
  text += 'E';
  text += r.exponent < 0 ? '-' : '+';
  std::string exponent = std::to_string(std::abs(r.exponent));
  text.append(static_cast<std::size_t>(layout.exponent_digits) - exponent.size(), '0');
  text += exponent;
  return right_justified(text, layout.width);
}

template <typename T>
std::string render(T value, const RealLayout& layout) {
  if (std::isnan(value)) return left_justified(" NaN", layout.width);
  if (std::isinf(value))
    return left_justified(value < 0 ? " -Infinity" : " Infinity", layout.width);
  // The sign of a negative zero is never shown.
  bool negative = value < 0;
  T magnitude = std::fabs(value);
  if (magnitude != 0) {
    // The form is chosen on the value rounded to d significant digits.
    Rounded r = round_to_significant(magnitude, layout.digits);
    if (r.exponent >= -1 && r.exponent < layout.digits) return fixed_form(negative, r, layout);
  }
  return exponent_form(negative, magnitude, layout);
}

}  // namespace

std::string render_integer(std::int32_t value) {
  char text[16];
  auto result = std::to_chars(text, text + sizeof text, value);
  return right_justified(std::string_view(text, result.ptr), INTEGER_WIDTH);
}

std::string render_real(float value) {
  return render(value, SINGLE_LAYOUT);
}
std::string render_real(double value) {
  return render(value, DOUBLE_LAYOUT);
}

// ---- FreeFormWriter ----

void FreeFormWriter::begin(int unit) {
  unit_ = unit;
  start_record();
}

void FreeFormWriter::put(std::int32_t value) {
  put_number(render_integer(value));
}
void FreeFormWriter::put(float value) {
  put_number(render_real(value));
}
void FreeFormWriter::put(double value) {
  put_number(render_real(value));
}

void FreeFormWriter::put(std::string_view text) {
  const bool leading_blank = at_record_start_ && text.size() <= room();
  if (leading_blank) {
    append(" ");  // the leading blank column
    at_record_start_ = false;
  } else if (previous_ == Kind::number && room() > 0) {
    append(" ");  // separator; it stays behind if the text moves on
  }
  // A text that does not fit behind earlier items moves whole to a new
  // record, so that only a text longer than an empty record's room is split.
  if (!leading_blank && length_ > 0 && text.size() > room()) {
    end_record();
    start_record();
  }
  for (;;) {
    if (at_record_start_) {
      append(" ");
      at_record_start_ = false;
    }
    if (text.size() <= room()) {
      append(text);
      break;
    }
    std::size_t part = room();
    append(text.substr(0, part));
    text.remove_prefix(part);
    end_record();
    start_record();
  }
  previous_ = Kind::text;
}

void FreeFormWriter::end() {
  if (length_ == 0) append(" ");
  end_record();
}

void FreeFormWriter::append(std::string_view chars) {
  chars.copy(record_.data() + length_, chars.size());
  length_ += chars.size();
}

void FreeFormWriter::put_number(std::string_view field) {
  if (room() < field.size()) {
    end_record();
    start_record();
  }
  append(field);
  at_record_start_ = false;
  previous_ = Kind::number;
}

void FreeFormWriter::start_record() {
  length_ = 0;
  at_record_start_ = true;
  previous_ = Kind::none;
}

void FreeFormWriter::end_record() {
  output(unit_).write_record(std::string_view(record_.data(), length_));
}

}  // namespace zolvek::records
