#include "records/read/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/grid_records.h"
#include "records/read/plain_records.h"
#include "records/read/record_shapes.h"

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
// given back to the unit whenever more are read, and no value is kept whole,
// so a record of any length needs no more than the unit's block.
class Cursor {
 public:
  explicit Cursor(Input& in)
      : in_(in), pos_(in.begin()), end_(in.end()), comments_(in.as_filter()) {}

  const char* pos() const { return pos_; }
  const char* end() const { return end_; }
  void move_to(const char* p) { pos_ = p; }
  // Hands the consumed bytes back to the unit; called when the read is over.
  void commit() { in_.consume_to(pos_); }

  // Reads more bytes behind end(). False at the end of the file.
  bool more() {
    in_.consume_to(pos_);
    bool got = in_.refill();
    // The buffer may have moved, even when nothing more was read.
    pos_ = in_.begin();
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

  // Passes over blanks, tabs and record ends (and, reading as a filter,
  // records whose first non-blank character is '#'). False at the end of the
  // file (or at a 0x1A record, which stays unconsumed).
  bool skip_blanks() {
    for (;;) {
      while (pos_ < end_ && is_blank(*pos_)) ++pos_;
      if (pos_ == end_) {
        if (!more()) return false;
        continue;
      }
      if (comments_ && at_record_start_ && *pos_ == '#') {
        skip_record();
        if (at_eof_record()) return false;
        continue;
      }
      if (!skip_record_end()) {
        at_record_start_ = false;
        return true;
      }
      at_record_start_ = true;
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

  // Hands every byte of the value that starts at the position to take(), up
  // to (not including) what ends it, and moves the position to that end. The
  // bytes are not kept: a value of any length needs no more memory.
  template <typename Take>
  void for_each_value_byte(Take take) {
    for (;;) {
      const char* p = pos_;
      while (p < end_ && !may_end_value(*p)) take(*p++);
      pos_ = p;
      if (p == end_) {
        if (!more()) return;  // the end of the file ends the value
        continue;
      }
      if (*p != '\r' || peek(1) == '\n') return;
      take('\r');  // a CR that no LF follows is part of the value
      ++pos_;
    }
  }

 private:
  Input& in_;
  const char* pos_;
  const char* end_;
  const bool comments_;
  bool at_record_start_ = true;  // only blanks since the record began (a read begins one)
};

// ---- Conversion of one value, as its bytes come ----

// Digit strings of exponents and repeat counts are taken up to this value and
// no further: it lies far beyond any count of digits or of items.
constexpr std::uint64_t SATURATED = 1'000'000'000'000'000;

std::uint64_t saturated_append(std::uint64_t number, char digit) {
  return number < SATURATED ? number * 10 + static_cast<unsigned>(digit - '0') : number;
}

enum class Outcome { Ok, NotANumber, TooLarge };

template <typename T>
struct Converted {
  Outcome outcome;
  T value;
};

// The significant digits of a number, reduced as they come to what its
// correctly rounded conversion needs: the first KEPT of them, and whether any
// digit dropped behind them is nonzero. No point halfway between two doubles
// (or singles) has more than 767 significant digits, so a digit 1 in place of
// the nonzero digits dropped rounds exactly as they would.
class Significand {
 public:
  static constexpr std::size_t KEPT = 800;

  void integer_digit(char c) {
    if (digits_.empty() && c == '0') return;  // a leading zero
    ++integer_digits_;
    keep(c);
  }
  void fraction_digit(char c) {
    if (digits_.empty() && c == '0') {
      ++leading_fraction_zeros_;
      return;
    }
    keep(c);
  }

  // The value, its sign and decimal exponent given; the conversion rounds once.
  template <typename T>
  Converted<T> value(bool negative, std::int64_t exponent) const;

 private:
  void keep(char c) {
    if (digits_.size() < KEPT) {
      digits_ += c;
    } else if (c != '0') {
      dropped_nonzero_ = true;
    }
  }

  std::string digits_;  // from the first nonzero digit on
  std::int64_t integer_digits_ = 0;
  std::int64_t leading_fraction_zeros_ = 0;
  bool dropped_nonzero_ = false;
};

// Beyond these decimal orders of magnitude every value overflows or rounds to
// zero in both precisions; within them the normalised exponent stays small.
constexpr std::int64_t ORDER_TOO_LARGE = 400;
constexpr std::int64_t ORDER_TOO_SMALL = -400;

template <typename T>
Converted<T> Significand::value(bool negative, std::int64_t exponent) const {
  const T zero = negative ? -T{0} : T{0};
  if (digits_.empty()) return {Outcome::Ok, zero};
  // The decimal order of the first digit: the value lies in [10^order, 10^(order + 1)).
  const std::int64_t order =
      (integer_digits_ > 0 ? integer_digits_ - 1 : -leading_fraction_zeros_ - 1) + exponent;
  if (order > ORDER_TOO_LARGE) return {Outcome::TooLarge, T{}};
  if (order < ORDER_TOO_SMALL) return {Outcome::Ok, zero};

  // "-d.ddde<order>" for from_chars.
  std::string normal;
  normal.reserve(digits_.size() + 16);
  if (negative) normal += '-';
  normal += digits_[0];
  normal += '.';
  normal.append(digits_, 1);
  if (dropped_nonzero_) normal += '1';
  normal += 'e';
  normal += std::to_string(order);
  T value{};
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // libstdc++ reports both ends so; the order tells which one it is.
    return order >= 0 ? Converted<T>{Outcome::TooLarge, T{}} : Converted<T>{Outcome::Ok, zero};
  }
  if (error != std::errc{} || end != normal.data() + normal.size()) {
    return {Outcome::NotANumber, T{}};  // cannot happen: the text was checked as it came
  }
  return {Outcome::Ok, value};
}

// One value as its bytes come, without keeping them: a number, a logical
// value or a repeat count. take() tells at once when a byte cannot continue
// the value. The number syntax: [sign] digits [. digits] [exponent], at least
// one digit, exponent = letter E/D/Q [sign] [digits] (no digits: 0) or sign
// digits. A logical value is T or F (either case), or a period and T or F,
// followed by anything.
class ValueScan {
 public:
  enum class Verdict {
    More,        // the byte is taken
    Repeat,      // an asterisk after the digits of a repeat count
    NotANumber,  // failure 59
    Quoted,      // failure 64
  };

  explicit ValueScan(bool repeat_allowed) : repeat_allowed_(repeat_allowed) {}

  bool empty() const { return part_ == Part::Start; }
  std::uint64_t repeat_count() const { return count_; }

  Verdict take(char c) {
    switch (part_) {
      case Part::Start:
        if (is_quote(c)) return Verdict::Quoted;
        if (is_logical_letter(c)) return logical(c);
        if (c == '.') return next(Part::Point);
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          repeat_allowed_ = false;
          return next(Part::Integer);
        }
        return integer(c);
      case Part::Integer:
        return integer(c);
      case Part::Point:
        if (is_logical_letter(c)) return logical(c);
        part_ = Part::Fraction;
        return fraction(c);
      case Part::Fraction:
        return fraction(c);
      case Part::Letter:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          return next(Part::LetterSign);
        }
        return exponent_digit(c);
      case Part::LetterSign:
      case Part::SignOnly:
      case Part::ExponentDigits:
        return exponent_digit(c);
      case Part::Logical:
        return Verdict::More;
    }
    return Verdict::NotANumber;
  }

  // The value once its bytes are all taken (not called when empty()).
  template <typename T>
  Converted<T> result() const {
    switch (part_) {
      case Part::Logical:
        return {Outcome::Ok, logical_true_ ? T{-1} : T{0}};
      case Part::Integer:
      case Part::Fraction:
      case Part::Letter:
      case Part::LetterSign:
      case Part::ExponentDigits:
        if (!has_digit_) return {Outcome::NotANumber, T{}};
        return significand_.value<T>(negative_, exponent_negative_
                                                    ? -static_cast<std::int64_t>(exponent_)
                                                    : static_cast<std::int64_t>(exponent_));
      default:  // a point or sign alone, "1+" without exponent digits
        return {Outcome::NotANumber, T{}};
    }
  }

 private:
  enum class Part {
    Start,
    Integer,         // digits before a point, after an optional sign
    Point,           // a point first: a fraction or a logical value follows
    Fraction,        // digits after the point
    Letter,          // an exponent letter
    LetterSign,      // an exponent letter and a sign
    SignOnly,        // a sign directly after the digits: exponent digits must follow
    ExponentDigits,  //
    Logical,         // anything may follow
  };

  Verdict next(Part part) {
    part_ = part;
    return Verdict::More;
  }
  Verdict logical(char c) {
    logical_true_ = c == 'T' || c == 't';
    return next(Part::Logical);
  }
  Verdict integer(char c) {
    if (is_digit(c)) {
      has_digit_ = true;
      count_ = saturated_append(count_, c);
      significand_.integer_digit(c);
      return next(Part::Integer);
    }
    if (c == '*' && repeat_allowed_ && has_digit_) return Verdict::Repeat;
    if (c == '.') {
      repeat_allowed_ = false;
      return next(Part::Fraction);
    }
    return exponent_start(c);
  }
  Verdict fraction(char c) {
    repeat_allowed_ = false;
    if (is_digit(c)) {
      has_digit_ = true;
      significand_.fraction_digit(c);
      return Verdict::More;
    }
    return exponent_start(c);
  }
  Verdict exponent_start(char c) {
    repeat_allowed_ = false;
    if (!has_digit_) return Verdict::NotANumber;
    if (is_exponent_letter(c)) return next(Part::Letter);
    if (c == '+' || c == '-') {
      exponent_negative_ = c == '-';
      return next(Part::SignOnly);
    }
    return Verdict::NotANumber;
  }
  Verdict exponent_digit(char c) {
    if (!is_digit(c)) return Verdict::NotANumber;
    exponent_ = saturated_append(exponent_, c);
    return next(Part::ExponentDigits);
  }

  Part part_ = Part::Start;
  bool repeat_allowed_;
  bool has_digit_ = false;
  bool negative_ = false;
  bool exponent_negative_ = false;
  bool logical_true_ = false;
  std::uint64_t count_ = 0;     // the digits as a repeat count
  std::uint64_t exponent_ = 0;  // saturated
  Significand significand_;
};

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

  [[noreturn]] void fail_with(int n) {
    const bool bad_value = n == message::SYNTAX_ERROR || n == message::CONVERSION_ERROR;
    if (bad_value && in_.value_failure() != nullptr) {
      cursor_.commit();  // inside the value's record
      in_.value_failure()->value_failed(n, in_, value_text_);
    }
    fail(n, in_.unit(), in_.name());
  }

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
    const char* next =
        items_.size() == 2  // a query's two coordinates: the loop over items unrolled
            ? read_plain_record(cursor_.pos(), cursor_.end(), std::span<T, 2>(items_.data(), 2))
            : read_plain_record(cursor_.pos(), cursor_.end(), items_);
    if (next == nullptr) return false;
    cursor_.move_to(next);
    cursor_.commit();
    return true;
  }

  // Any other value, taken byte by byte as it comes: a value invalid from
  // its first bytes fails at once, and none is held whole.
  void slow_value() {
    try {
      scan_value();
    } catch (const std::bad_alloc&) {  // not even the kept digits can be held
      fail_with(message::RECORD_TOO_LONG);
    }
  }

  void scan_value() {
    ValueScan scan(true);
    std::size_t copies = 1;
    const bool keep_text = in_.value_failure() != nullptr;  // for a failure that names it
    value_text_.clear();
    cursor_.for_each_value_byte([&](char c) {
      if (keep_text && value_text_.size() < VALUE_TEXT) value_text_ += c;
      switch (scan.take(c)) {
        case ValueScan::Verdict::More:
          return;
        case ValueScan::Verdict::Repeat: {
          const std::uint64_t count = scan.repeat_count();
          if (count == 0) fail_with(message::SYNTAX_ERROR);
          copies = std::min<std::uint64_t>(count, items_.size() - next_);
          scan = ValueScan(false);
          return;
        }
        case ValueScan::Verdict::NotANumber:
          fail_with(message::SYNTAX_ERROR);
        case ValueScan::Verdict::Quoted:
          fail_with(message::CONVERSION_ERROR);
      }
    });
    if (scan.empty()) {  // r null values
      next_ += copies;
      return;
    }
    const Converted<T> number = scan.result<T>();
    if (number.outcome == Outcome::NotANumber) fail_with(message::SYNTAX_ERROR);
    if (number.outcome == Outcome::TooLarge) fail_with(message::CONVERSION_ERROR);
    for (std::size_t i = 0; i < copies; ++i) items_[next_++] = number.value;
  }

  Input& in_;
  Cursor cursor_;
  std::span<T> items_;
  std::size_t next_ = 0;
  std::string value_text_;  // the value's bytes, kept when a failure would name them
};

}  // namespace

ReadResult read(int unit, std::span<double> items, AtEnd at_end) {
  return read(input(unit), items, at_end);
}

ReadResult read(Input& in, std::span<double> items, AtEnd at_end) {
  return Reader<double>(in, items).run(at_end);
}

void skip_rest_of_record(Input& in) {
  Cursor cursor(in);
  cursor.skip_record();
  cursor.commit();
}

ReadResult read(int unit, std::span<float> items, AtEnd at_end) {
  return Reader<float>(input(unit), items).run(at_end);
}

void read_each(int unit, std::span<double> values) {
  Input& in = input(unit);
  RecordShapes<GridShape> shapes;
  const char* p = in.begin();
  for (std::size_t i = 0; i < values.size(); ++i) {
    i += read_grid_run(shapes, p, in.end(), values.subspan(i));
    if (i == values.size()) break;
    const std::span<double, 1> item(&values[i], 1);
    const char* next = shapes.read(p, in.end(), item);
    if (next == nullptr) next = read_plain_record(p, in.end(), item);
    if (next != nullptr) {
      p = next;
      continue;
    }
    in.consume_to(p);
    read(in, item, AtEnd::Fail);
    p = in.begin();
  }
  in.consume_to(p);
}

}  // namespace zolvek::records
