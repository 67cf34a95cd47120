/*
 * Gives an independent answer to what list-directed reads of a byte string should yield, for
 * comparison with the real reader. The constructor cuts the bytes into records once; each read
 * then takes records from a shared cursor, splits them into tokens and passes numeric ones to the
 * converter. Nothing is thrown: a failure comes back as number 59 or 64, and the end of the
 * records as a result of its own, which the caller may turn into 24.
 */
#include "reader_reference.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace zolvek::fuzz {
namespace {

bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/';
}

// A value's text as a number of type T: 59 for bad syntax, 64 beyond range.
template <typename T>
ReferenceReader::ReadResult convert(std::string_view text, T& out) {
  using Result = ReferenceReader::Result;
  const ReferenceReader::ReadResult bad{Result::Fail, 59};
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // mantissa digits, the point left out
  long long point = -1;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits += text[i];
    } else if (text[i] == '.' && point < 0) {
      point = static_cast<long long>(digits.size());
    } else {
      break;
    }
  }
  // "5." and ".5" pass, but a lone sign or point has no mantissa digit and fails.
  if (digits.empty()) return bad;
  if (point < 0) point = static_cast<long long>(digits.size());
  long long exponent = 0;
  if (i < text.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // The letter may be left out before a signed exponent, so "1+5" is 1E5; a letter with no
    // digits after it, as in "1E", means exponent 0.
    bool letter = c == 'E' || c == 'D' || c == 'Q';
    if (!letter && c != '+' && c != '-') return bad;
    if (letter) ++i;
    bool exponent_negative = false;
    bool has_sign = i < text.size() && (text[i] == '+' || text[i] == '-');
    if (has_sign) exponent_negative = text[i++] == '-';
    std::size_t first = i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // Further digits are still consumed but no longer added, so the exponent stays below 10^9
      // and cannot overflow.
      if (exponent < 100'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i != text.size()) return bad;
    if (!letter && i == first) return bad;  // "1+" : a sign needs digits
    if (exponent_negative) exponent = -exponent;
  }
  // value = 0.digits-before-point... : digits x 10^(exponent + point - digits.size())
  std::size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    out = negative ? -T(0) : T(0);
    return {Result::Done};
  }
  digits.erase(0, lead);
  // For "0.05" the digits are "005", the point is 1 and two zeros are dropped, so scale is 0 + 1 -
  // 2 - 1 = -2 and the text becomes "5e-2".
  long long scale =
      exponent + point - static_cast<long long>(lead) - static_cast<long long>(digits.size());
  // Magnitude about 10^(digits.size() + scale - 1).
  long long magnitude = static_cast<long long>(digits.size()) + scale;
  if (magnitude > 400) return {Result::Fail, 64};
  if (magnitude < -400) {
    out = negative ? -T(0) : T(0);
    return {Result::Done};
  }
  // Rebuilt because from_chars takes neither a leading plus nor the exponent letters D and Q.
  std::string normal = (negative ? "-" : "") + digits + "e" + std::to_string(scale);
  T value{};
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // from_chars reports too large and too small alike, so the magnitude tells them apart: as a
  // single, 1E39 fails with 64 and 1E-50 becomes zero.
  if (error == std::errc::result_out_of_range) {
    if (magnitude > 0) return {Result::Fail, 64};
    value = negative ? -T(0) : T(0);  // too small: a zero of its sign
  } else if (std::isinf(value)) {
    return {Result::Fail, 64};
  }
  out = value;
  return {Result::Done};
}

}  // namespace

ReferenceReader::ReferenceReader(std::string_view file) {
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t lf = file.find('\n', start);
    std::string_view record = file.substr(start, lf == std::string_view::npos ? lf : lf - start);
    // A carriage return is dropped only before a line feed; in an unterminated last record it
    // stays and becomes part of the text.
    if (lf != std::string_view::npos && !record.empty() && record.back() == '\r') {
      record.remove_suffix(1);
    }
    if (record == "\x1a") break;  // the end of the file
    records_.emplace_back(record);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

template <typename T>
ReferenceReader::ReadResult ReferenceReader::read(std::span<T> items) {
  // A read without items still consumes one record, whatever it holds.
  if (items.empty()) {
    if (next_ >= records_.size()) return {Result::EndOfFile};
    ++next_;
    return {Result::Done};
  }
  std::size_t filled = 0;
  bool after_comma = true;  // a comma now would be a null value
  while (next_ < records_.size()) {
    // The cursor moves on before parsing, so whatever a read leaves of its last record is lost to
    // the next read.
    const std::string& r = records_[next_++];
    std::size_t i = 0;
    while (i < r.size()) {
      char c = r[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      if (c == ',') {
        // A null value counts as filled but keeps the item's former content: "1,,3" leaves the
        // second of three items alone. The flag carries over from one record to the next.
        if (after_comma && ++filled == items.size()) return {Result::Done};
        after_comma = true;
        ++i;
        continue;
      }
      if (c == '/') return {Result::Done};
      std::size_t end = i;
      while (end < r.size() && !separator(r[end])) ++end;
      std::string_view token(r.data() + i, end - i);
      i = end;
      after_comma = false;
      // r* and r*v
      std::size_t count = 1;
      std::size_t star = token.find('*');
      if (star != std::string_view::npos) {
        std::string_view repeat = token.substr(0, star);
        bool digits = !repeat.empty();
        for (char d : repeat) digits = digits && std::isdigit(static_cast<unsigned char>(d));
        // Without a pure digit prefix, as in "a*3", the whole token goes on to conversion and
        // fails there.
        if (digits) {
          std::size_t n = 0;
          for (char d : repeat)
            n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(d - '0'), 1'000'000);
          if (n == 0) return {Result::Fail, 59};
          count = n;
          token.remove_prefix(star + 1);
          if (token.empty()) {  // r null values
            if (filled + count >= items.size()) return {Result::Done};
            filled += count;
            if (i < r.size() && r[i] == '/') return {Result::Done};
            continue;
          }
        }
      }
      T value{};
      // The token cannot be empty here: it began at a non-separator, and a bare "r*" was handled
      // above.
      if (token[0] == '\'' || token[0] == '"') return {Result::Fail, 64};
      char first = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
      char second = token.size() > 1
                        ? static_cast<char>(std::toupper(static_cast<unsigned char>(token[1])))
                        : 0;
      // Only the leading letters count, so "Fred" reads as 0 and ".true." as -1.
      if (first == 'T' || first == 'F' || (first == '.' && (second == 'T' || second == 'F'))) {
        value = (first == '.' ? second : first) == 'T' ? T(-1) : T(0);
      } else {
        ReadResult converted = convert(token, value);
        if (converted.result == Result::Fail) return converted;
      }
      // Repeats beyond the last item are dropped: "5*2" fills three items and ends the read.
      for (std::size_t k = 0; k < count; ++k) {
        items[filled++] = value;
        if (filled == items.size()) return {Result::Done};
      }
      if (i < r.size() && r[i] == '/') return {Result::Done};
    }
  }
  // Items filled before the records ran out keep their new values.
  return {Result::EndOfFile};
}

// The template's body is visible only here, so other sources can link only against these two
// instantiations.
template ReferenceReader::ReadResult ReferenceReader::read<double>(std::span<double>);
template ReferenceReader::ReadResult ReferenceReader::read<float>(std::span<float>);

}  // namespace zolvek::fuzz
