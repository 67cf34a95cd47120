#include "records/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "records/failure.h"
#include "records/plain_records.h"
#include "records/units.h"

// How a free-form read takes its values, in the order the code applies it:
//
// - A record ends at LF; a CR directly before the LF is not part of it. A CR
//   anywhere else (also at the very end of a file without LF) is an ordinary
//   byte, so inside a value it makes the value invalid (59).
// - A record that is the single byte 0x1A is the end of the file. It is not
//   consumed, so every later read of the unit meets the end again.
// - Values end at a blank, a tab, a comma, a slash or the end of the record.
//   Blanks, tabs and record ends between values are passed over, any number
//   of them; a comma is a separator once after a value.
// - A comma with no value before it, counted from the previous comma or from
//   the start of the read, is a null value: ",5" leaves the first item as it
//   was. The end of a record after a comma is no null value: "1,<LF>2" is two
//   values.
// - "r*" is r null values and "r*v" r copies of v, where r is a positive whole
//   number written without sign. "0*…" is invalid (59). Copies beyond the
//   read's items are dropped with the rest of the record, however large r is.
// - A slash, in place of a value or directly after one ("1/"), ends the read.
// - When the items are filled the rest of the record is skipped unread.
// - A value starting with a quote is a text (64); one starting with T or F, or
//   a period and T or F (either case), is a logical value whatever follows
//   (".TRUE." and "Fine" alike), giving -1 or 0.
// - A read of no items still takes one record (end of file if there is none).
namespace zolvek::records {
namespace {

constexpr int END = -1;              // no more bytes: the end of the file
constexpr char EOF_RECORD = '\x1A';  // a record of this byte alone ends the file

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_quote(char c) {
  return c == '\'' || c == '"';
}
bool is_logical_letter(char c) {
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}
bool is_exponent_letter(char c) {
  const char lower = static_cast<char>(c | 0x20);  // only E, D, Q become e, d, q
  return lower == 'e' || lower == 'd' || lower == 'q';
}

// Bytes that may end a value: blank, tab, comma, slash, LF, and CR (which ends
// a value only when an LF follows it).
constexpr std::array<bool, 256> VALUE_ENDS = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : std::string_view(" \t,/\n\r")) ends[c] = true;
  return ends;
}();
bool may_end_value(char c) {
  return VALUE_ENDS[static_cast<unsigned char>(c)];
}

// The scan position in an input unit's buffer. Bytes behind the position are
// given back to the unit whenever more are read, except from the start of the
// value being scanned, so memory is bounded by the longest single value.
class Cursor {
 public:
  explicit Cursor(Input& in) : in_(in), pos_(in.begin()), end_(in.end()) {}

  const char* pos() const { return pos_; }
  const char* end() const { return end_; }
  void move_to(const char* p) { pos_ = p; }
  // Hands the consumed bytes back to the unit; called when the read is over.
  void commit() { in_.consume_to(pos_); }

  // Reads more bytes behind end(). False at the end of the file.
  bool more() {
    const char* keep = value_ != nullptr ? value_ : pos_;
    std::size_t pos_offset = static_cast<std::size_t>(pos_ - keep);
    in_.consume_to(keep);
    bool got = in_.refill();
    // The buffer may have moved, even when nothing more was read.
    const char* base = in_.begin();
    if (value_ != nullptr) value_ = base;
    pos_ = base + pos_offset;
    end_ = in_.end();
    return got;
  }

  // The byte k places after the position, or END.
  int peek(std::size_t k = 0) {
    while (static_cast<std::size_t>(end_ - pos_) <= k) {
      if (!more()) return END;
    }
    return static_cast<unsigned char>(pos_[k]);
  }

  // At the start of a record: whether it is the 0x1A record.
  bool at_eof_record() {
    if (peek() != EOF_RECORD) return false;
    int next = peek(1);
    return next == END || next == '\n' || (next == '\r' && peek(2) == '\n');
  }

  // The end of the record: LF, or CR LF (advances past it), or nothing.
  bool skip_record_end() {
    int c = peek();
    if (c == '\n') {
      ++pos_;
      return true;
    }
    if (c == '\r' && peek(1) == '\n') {
      pos_ += 2;
      return true;
    }
    return false;
  }

  // Passes over blanks, tabs and record ends. False at the end of the file
  // (or at a 0x1A record, which stays unconsumed).
  bool skip_blanks() {
    for (;;) {
      while (pos_ < end_ && is_blank(*pos_)) ++pos_;
      if (pos_ == end_) {
        if (!more()) return false;
        continue;
      }
      if (!skip_record_end()) return true;
      if (at_eof_record()) return false;
    }
  }

  // Skips the rest of the current record, its end included.
  void skip_record() {
    if (pos_ < end_ && *pos_ == '\n') {  // the usual cases: the record ends here
      ++pos_;
      return;
    }
    if (end_ - pos_ >= 2 && pos_[0] == '\r' && pos_[1] == '\n') {
      pos_ += 2;
      return;
    }
    for (;;) {
      const void* lf = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
      if (lf != nullptr) {
        pos_ = static_cast<const char*>(lf) + 1;
        return;
      }
      pos_ = end_;
      if (!more()) return;
    }
  }

  // The value that starts at the position, up to (not including) what ends
  // it. The position moves to that end. Valid until the next more().
  std::string_view scan_value() {
    value_ = pos_;
    for (;;) {
      while (pos_ < end_ && !may_end_value(*pos_)) ++pos_;
      if (pos_ == end_) {
        if (more()) continue;
        break;  // the end of the file ends the value
      }
      if (*pos_ != '\r' || peek(1) == '\n') break;
      ++pos_;  // a CR that no LF follows is part of the value
    }
    std::string_view value(value_, static_cast<std::size_t>(pos_ - value_));
    value_ = nullptr;
    return value;
  }

 private:
  Input& in_;
  const char* pos_;
  const char* end_;
  const char* value_ = nullptr;  // start of the value being scanned, kept on more()
};

// ---- Conversion of one value ----

// Beyond these decimal orders of magnitude every value overflows or rounds to
// zero in both precisions; within them the normalised exponent stays small.
constexpr std::int64_t ORDER_TOO_LARGE = 400;
constexpr std::int64_t ORDER_TOO_SMALL = -400;
// Digit strings of exponents and repeat counts are taken up to this value and
// no further: it lies far beyond any count of digits or of items.
constexpr std::uint64_t SATURATED = 1'000'000'000'000'000;

enum class Outcome { Ok, NotANumber, TooLarge };

template <typename T>
struct Converted {
  Outcome outcome;
  T value;
};

// The number syntax: [sign] digits [. digits] [exponent], at least one digit,
// exponent = letter E/D/Q [sign] [digits] (no digits: 0) or sign digits.
// The digits are converted with from_chars of the item's own type, so the
// result is rounded once, to the nearest.
template <typename T>
Converted<T> convert_number(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t int_begin = i;
  while (i < n && is_digit(text[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  if (i < n && text[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(text[i])) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return {Outcome::NotANumber, T{}};

  bool exponent_negative = false;
  std::uint64_t exponent = 0;
  if (i < n) {
    const bool letter = is_exponent_letter(text[i]);
    if (!letter && text[i] != '+' && text[i] != '-') return {Outcome::NotANumber, T{}};
    if (letter) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    const std::size_t digits_begin = i;
    for (; i < n && is_digit(text[i]); ++i) {
      if (exponent < SATURATED) exponent = exponent * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (i != n) return {Outcome::NotANumber, T{}};
    if (!letter && i == digits_begin) return {Outcome::NotANumber, T{}};  // "1+" has no exponent
  }

  // The significant digits, leading zeros dropped, and the decimal order of
  // the first one (the value lies in [10^order, 10^(order + 1))).
  std::string digits;
  std::int64_t order = 0;
  std::size_t k = int_begin;
  while (k < int_end && text[k] == '0') ++k;
  if (k < int_end) {
    order = static_cast<std::int64_t>(int_end - k) - 1;
    digits.append(text.substr(k, int_end - k));
    digits.append(text.substr(frac_begin, frac_end - frac_begin));
  } else {
    k = frac_begin;
    while (k < frac_end && text[k] == '0') ++k;
    order = -static_cast<std::int64_t>(k - frac_begin) - 1;
    digits.append(text.substr(k, frac_end - k));
  }
  const T zero = negative ? -T{0} : T{0};
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return {Outcome::Ok, zero};
  const auto signed_exponent = static_cast<std::int64_t>(exponent);
  order += exponent_negative ? -signed_exponent : signed_exponent;
  if (order > ORDER_TOO_LARGE) return {Outcome::TooLarge, T{}};
  if (order < ORDER_TOO_SMALL) return {Outcome::Ok, zero};

  // "-d.ddde<order>" for from_chars.
  std::string normal;
  normal.reserve(digits.size() + 16);
  if (negative) normal += '-';
  normal += digits[0];
  normal += '.';
  normal.append(digits, 1);
  normal += 'e';
  normal += std::to_string(order);
  T value{};
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // libstdc++ reports both ends so; the order tells which one it is.
    return order >= 0 ? Converted<T>{Outcome::TooLarge, T{}} : Converted<T>{Outcome::Ok, zero};
  }
  if (error != std::errc{} || end != normal.data() + normal.size()) {
    return {Outcome::NotANumber, T{}};  // cannot happen: the text was checked above
  }
  return {Outcome::Ok, value};
}

// A logical value is T or F (either case), or a period and T or F, followed
// by anything. Returns 't' or 'f' for one, 0 for any other (non-empty) text.
char logical_letter(std::string_view text) {
  const std::size_t at = text[0] == '.' ? 1 : 0;
  if (at < text.size() && is_logical_letter(text[at]))
    return text[at] == 'T' || text[at] == 't' ? 't' : 'f';
  return 0;
}

// ---- The read ----

template <typename T>
class Reader {
 public:
  Reader(Input& in, std::span<T> items) : in_(in), cursor_(in), items_(items) {}

  ReadResult run(AtEnd at_end) {
    if (plain_record()) return ReadResult::Done;
    if (cursor_.at_eof_record()) return end_of_file(at_end);
    if (items_.empty()) {
      if (cursor_.peek() == END) return end_of_file(at_end);
      return done();
    }
    bool after_value = false;  // a comma now is the separator after a value
    while (next_ < items_.size()) {
      if (!cursor_.skip_blanks()) return end_of_file(at_end);
      const char c = *cursor_.pos();
      if (c == ',') {
        cursor_.move_to(cursor_.pos() + 1);
        if (!after_value) ++next_;  // a null value
        after_value = false;
        continue;
      }
      if (c == '/') break;
      if (!fast_value()) slow_value();
      after_value = true;
    }
    return done();
  }

 private:
  ReadResult done() {
    cursor_.skip_record();
    cursor_.commit();
    return ReadResult::Done;
  }

  ReadResult end_of_file(AtEnd at_end) {
    cursor_.commit();
    if (at_end == AtEnd::Fail) fail_with(message::END_OF_FILE);
    return ReadResult::EndOfFile;
  }

  [[noreturn]] void fail_with(int n) { fail(n, in_.unit(), in_.name()); }

  // The common case: a plain number ended by a separator inside the buffer
  // (plain_records.h). Anything else (and a value that reaches the end of
  // the buffer) goes the careful way.
  bool fast_value() {
    T value;
    const char* stop = plain_number(cursor_.pos(), cursor_.end(), value);
    if (stop == nullptr) return false;
    items_[next_++] = value;
    cursor_.move_to(stop);
    return true;
  }

  // The usual record of a short read, all within the buffered bytes
  // (plain_records.h): takes the record and returns true; for anything else
  // it changes nothing and returns false.
  bool plain_record() {
    const char* next = read_plain_record(cursor_.pos(), cursor_.end(), items_);
    if (next == nullptr) return false;
    cursor_.move_to(next);
    cursor_.commit();
    return true;
  }

  void slow_value() {
    if (is_quote(*cursor_.pos())) fail_with(message::CONVERSION_ERROR);
    std::string_view text = cursor_.scan_value();

    // A repeat count: digits directly followed by an asterisk.
    std::size_t copies = 1;
    std::size_t k = 0;
    while (k < text.size() && is_digit(text[k])) ++k;
    if (k > 0 && k < text.size() && text[k] == '*') {
      std::uint64_t count = 0;
      for (std::size_t i = 0; i < k; ++i) {
        if (count < SATURATED) count = count * 10 + static_cast<unsigned>(text[i] - '0');
      }
      if (count == 0) fail_with(message::SYNTAX_ERROR);
      copies = count < items_.size() ? static_cast<std::size_t>(count) : items_.size();
      text.remove_prefix(k + 1);
    }
    copies = std::min(copies, items_.size() - next_);
    if (text.empty()) {  // r null values
      next_ += copies;
      return;
    }
    const T value = convert(text);
    for (std::size_t i = 0; i < copies; ++i) items_[next_++] = value;
  }

  T convert(std::string_view text) {
    if (is_quote(text[0])) fail_with(message::CONVERSION_ERROR);
    if (const char letter = logical_letter(text)) return letter == 't' ? T{-1} : T{0};
    Converted<T> number{};
    try {
      number = convert_number<T>(text);
    } catch (const std::bad_alloc&) {  // the digits of a very long value are copied
      fail_with(message::RECORD_TOO_LONG);
    }
    if (number.outcome == Outcome::NotANumber) fail_with(message::SYNTAX_ERROR);
    if (number.outcome == Outcome::TooLarge) fail_with(message::CONVERSION_ERROR);
    return number.value;
  }

  Input& in_;
  Cursor cursor_;
  std::span<T> items_;
  std::size_t next_ = 0;
};

}  // namespace

ReadResult read(int unit, std::span<double> items, AtEnd at_end) {
  return Reader<double>(input(unit), items).run(at_end);
}

ReadResult read(int unit, std::span<float> items, AtEnd at_end) {
  return Reader<float>(input(unit), items).run(at_end);
}

}  // namespace zolvek::records
