/*
 * Splits a line into fields parted by blanks, commas or semicolons, reads the chosen columns as
 * numbers and keeps the other fields as text. A quick single pass takes blank-separated lines
 * whose chosen fields are plain decimals; what it turns down goes to the full reader, which checks
 * the separators of the whole line before it interprets a field. Header lines are split by the
 * same code, so names line up with the kept fields of the data. Columns are numbered from 1, and 0
 * stands for one not present. Kept fields are views into the line, which must outlive them.
 */
#include "calculator/reading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "calculator/number.h"

namespace zolvek::calculator {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_delimiter(char c) {
  return c == ',' || c == ';';
}

// Drops the '\r' that a CRLF ending leaves behind. It is neither a blank nor a delimiter here, so
// it would otherwise stick to the last field and spoil its number.
std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::size_t skip_blanks(std::string_view line, std::size_t at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  return at;
}

// What follows a field. Blanks beside a comma or semicolon belong to that delimiter, so "1 , 2"
// has a comma and no blanks separator.
enum class Separator { end, blanks, comma, semicolon };

struct Token {
  Field field;
  Separator after = Separator::end;
  std::size_t next = 0;  // where the next field's blanks begin
};

// The field that starts at `at` (after any blanks), and the separator behind it.
std::variant<Token, Problem> next_token(std::string_view line, std::size_t at) {
  at = skip_blanks(line, at);
  std::size_t end = at;
  bool quoted = at < line.size() && line[at] == '"';
  if (quoted) {
    // Looks for the closing quote. A doubled quote stands for one quote inside the field, so the
    // search resumes behind the pair; a quote at the end of the line, or before any other
    // character, closes the field.
    for (end = at + 1;; end += 2) {
      end = line.find('"', end);
      if (end == std::string_view::npos) return Problem::unclosed_quote;
      if (end + 1 >= line.size() || line[end + 1] != '"') break;
    }
    ++end;
    if (end < line.size() && !is_blank(line[end]) && !is_delimiter(line[end]))
      return Problem::text_after_quote;
  } else {
    while (end < line.size() && !is_blank(line[end]) && !is_delimiter(line[end])) ++end;
  }
  // The text of a quoted field keeps its outer quotes. An unquoted field is empty where a
  // delimiter comes at once: "1,,2" has three fields, the second one empty.
  Token token{{line.substr(at, end - at), quoted}, Separator::end, line.size()};
  std::size_t after = skip_blanks(line, end);
  // Blanks at the end of a line separate nothing, so "1 2 " has two fields. A delimiter at the end
  // does: "1,2," goes on to a third, empty field.
  if (after == line.size()) return token;
  if (line[after] == ',' || line[after] == ';') {
    token.after = line[after] == ',' ? Separator::comma : Separator::semicolon;
    token.next = after + 1;
  } else {
    token.after = Separator::blanks;
    token.next = after;
  }
  return token;
}

// Calls visit(token) for every field of a line that is not blank, in order;
// stops at the first bad quote and returns it with the field's number.
template <class Visit>
std::optional<ReadFailure> for_each_token(std::string_view line, Visit visit) {
  // A blank line would count as one empty field here, so callers sort out blank lines beforehand.
  // The visitor cannot end the walk; one that has seen enough must ignore the remaining calls.
  std::size_t at = 0;
  for (int number = 1;; ++number) {
    std::variant<Token, Problem> read = next_token(line, at);
    if (const Problem* problem = std::get_if<Problem>(&read))
      return ReadFailure{*problem, number, line.substr(skip_blanks(line, at)), 0};
    const Token& token = std::get<Token>(read);
    visit(token);
    if (token.after == Separator::end) return std::nullopt;
    at = token.next;
  }
}

// The fields of a line of one kind of separator, or the failure of a line
// that mixes them or has a bad quote.
struct Shape {
  int fields = 0;
};

// Walks the line once to count fields and note the separators, and a second time only to find the
// place to report when blanks are mixed with a delimiter.
std::variant<Shape, ReadFailure> shape_of(std::string_view line) {
  bool blanks = false, commas = false, semicolons = false;
  Shape shape;
  std::optional<ReadFailure> quote = for_each_token(line, [&](const Token& token) {
    ++shape.fields;
    blanks |= token.after == Separator::blanks;
    commas |= token.after == Separator::comma;
    semicolons |= token.after == Separator::semicolon;
  });
  if (quote) return *quote;
  if (commas && semicolons) return ReadFailure{Problem::commas_with_semicolons, 0, line, 0};
  if (!blanks || !(commas || semicolons)) return shape;
  // The first field between two delimiters that blanks cut: name it whole.
  int field = 1;
  // For "1,2 3" the first comma closes field 1 uncut, so `field` becomes 2 and `begin` is reset.
  // The blank after "2" sets `cut`, and the end of the line completes the stretch: field 2, text
  // "2 3". The number counts stretches between delimiters, not tokens.
  std::size_t begin = std::string_view::npos, end = 0;
  bool cut = false, found = false;
  for_each_token(line, [&](const Token& token) {
    if (found) return;
    // Field texts are views into `line`, so the difference of the pointers is the offset in it.
    std::size_t from = static_cast<std::size_t>(token.field.text.data() - line.data());
    if (begin == std::string_view::npos) begin = from;
    end = from + token.field.text.size();
    if (token.after == Separator::blanks) {
      cut = true;
    } else if (cut) {
      found = true;
    } else {
      ++field;
      begin = std::string_view::npos;
    }
  });
  Problem problem = commas ? Problem::blanks_with_commas : Problem::blanks_with_semicolons;
  return ReadFailure{problem, field, line.substr(begin, end - begin), 0};
}

bool is_blank_line(std::string_view line) {
  return skip_blanks(line, 0) == line.size();
}

bool is_comment(std::string_view line) {
  std::size_t first = skip_blanks(line, 0);
  return first < line.size() && line[first] == '#';
}

// The number in a field: a quoted field's content ("" read as ").
std::variant<Coordinate, Problem> field_number(const Field& field) {
  if (!field.quoted) return read_number(field.text);
  // Both outer quotes are there, as next_token refuses an unclosed field. Only content with a
  // doubled quote needs a copy; the other kind is read in place.
  std::string_view inner = field.text.substr(1, field.text.size() - 2);
  if (inner.find('"') == std::string_view::npos) return read_number(inner);
  return read_number(field_content(field));
}

// The values index the arrays of five entries in both record readers, so a new role needs larger
// arrays there.
enum class Role { other, lat, lon, h, sigma_h };

// An absent column is 0 and matches no field, since fields count from 1. The first match wins, so
// two roles sharing a column would leave the later one without a value; parse_columns refuses such
// duplicates.
Role role_of(const Columns& columns, int field) {
  if (field == columns.lat) return Role::lat;
  if (field == columns.lon) return Role::lon;
  if (field == columns.h) return Role::h;
  if (field == columns.sigma_h) return Role::sigma_h;
  return Role::other;
}

bool is_latitude(Hemisphere h) {
  return h == Hemisphere::north || h == Hemisphere::south;
}
bool is_longitude(Hemisphere h) {
  return h == Hemisphere::east || h == Hemisphere::west;
}

// A coordinate read from its field, with the field's number and text.
struct Read {
  Coordinate coordinate;
  int field = 0;
  std::string_view text;
};

ReadFailure failure_at(Problem problem, const Read& read) {
  return {problem, read.field, read.text, 0};
}

// Which of the two coordinate fields is the latitude, by their letters.
std::optional<ReadFailure> assign_roles(const Columns& columns, Read& lat, Read& lon) {
  Hemisphere a = lat.coordinate.hemisphere, b = lon.coordinate.hemisphere;
  // Of two clashing fields the one further right in the line is reported, whichever role it was
  // given.
  const Read& later = lat.field > lon.field ? lat : lon;
  if (is_latitude(a) && is_latitude(b)) return failure_at(Problem::two_latitudes, later);
  if (is_longitude(a) && is_longitude(b)) return failure_at(Problem::two_longitudes, later);
  // One contradicting letter is enough to go on: "13.4E 52.5" has a longitude first and no letter
  // on the second field, and is swapped below. Fields without letters keep the order of the
  // columns.
  if (!is_longitude(a) && !is_latitude(b)) return std::nullopt;
  // Explicitly chosen columns are binding, so a contradicting letter is an error; otherwise the
  // letters decide the order.
  if (columns.chosen) {
    if (is_longitude(a)) return failure_at(Problem::longitude_in_latitude_column, lat);
    return failure_at(Problem::latitude_in_longitude_column, lon);
  }
  // The swap moves the field numbers and texts along with the values, so the texts taken later
  // still belong to their coordinates.
  std::swap(lat, lon);
  return std::nullopt;
}

// The field of a coordinate written as a plain decimal, else empty.
std::string_view plain_text(const Read& read) {
  const bool plain = !read.coordinate.angle_form &&
                     read.coordinate.hemisphere == Hemisphere::none && !read.text.starts_with('"');
  return plain ? read.text : std::string_view();
}

std::optional<ReadFailure> check_height(const Read& read, bool sigma) {
  if (read.coordinate.angle_form || read.coordinate.hemisphere != Hemisphere::none)
    return failure_at(Problem::angle_as_height, read);
  // A sigma of -0 passes, as it does not compare less than zero.
  if (sigma && read.coordinate.value < 0.0) return failure_at(Problem::negative_sigma, read);
  return std::nullopt;
}

int last_column(const Columns& columns) {
  return std::max({columns.lat, columns.lon, columns.h, columns.sigma_h});
}

// The smallest chosen column beyond the line's fields.
int first_missing(const Columns& columns, int fields) {
  // Starts from the largest column, which the caller has found to lie beyond the line, and goes
  // down to the smallest that does too. With columns 1, 4, 3 and two fields the answer is 3.
  int missing = last_column(columns);
  for (int column : {columns.lat, columns.lon, columns.h, columns.sigma_h})
    if (column > fields && column < missing) missing = column;
  return missing;
}

constexpr std::array<std::string_view, 23> problem_words{
    "a quote without its closing quote",
    "text after a closing quote",
    "blanks and commas both separate fields",
    "blanks and semicolons both separate fields",
    "commas and semicolons both separate fields",
    "no such field",
    "an empty field where a number is needed",
    "not a number",
    "a decimal comma",
    "a d or q exponent (write e), or minutes without their mark",
    "a logical value",
    "a repeat count",
    "a slash",
    "a sign and a hemisphere letter",
    "minutes or seconds of 60 or more",
    "out of range",
    "two latitudes",
    "two longitudes",
    "a latitude in the longitude column",
    "a longitude in the latitude column",
    "an angle where a height is needed",
    "a negative standard deviation",
    "not a header of column names",
};
// The words are looked up by the value of Problem, so a new problem needs its words at the same
// position, and this check relies on not_a_header staying last.
static_assert(problem_words.size() == static_cast<std::size_t>(Problem::not_a_header) + 1,
              "the words of every problem, in the order of Problem");

// The text cut to `limit` bytes at a character boundary of UTF-8.
std::string shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Steps back while the first byte to be cut off is a UTF-8 continuation byte (10xxxxxx). With a
  // two-byte character at bytes 47 and 48 and a limit of 48, the cut moves to 47 and the character
  // is dropped whole.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string kept(text.substr(0, cut));
  kept.append("...");
  return kept;
}

}  // namespace

// Takes two to four distinct numbers from 1 up, parted by single commas. std::from_chars skips no
// blanks and takes no plus sign, so "1, 2" is refused, as is "1,2,", where nothing follows the
// last comma.
std::optional<Columns> parse_columns(std::string_view text) {
  std::array<int, 4> numbers{};
  int count = 0;
  for (std::size_t at = 0; count < 4;) {
    int number = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    if (error != std::errc{} || number < 1) return std::nullopt;
    for (int i = 0; i < count; ++i)
      if (numbers[i] == number) return std::nullopt;
    numbers[count++] = number;
    at = static_cast<std::size_t>(end - text.data());
    if (at == text.size()) break;
    if (text[at] != ',') return std::nullopt;
    ++at;
    if (count == 4) return std::nullopt;
  }
  if (count < 2) return std::nullopt;
  // Numbers that were not given are still 0, the mark of an absent column.
  return Columns{numbers[0], numbers[1], numbers[2], numbers[3], true};
}

Columns swapped_columns() {
  return Columns{2, 1, 0, 0, true};
}

std::string field_content(const Field& field) {
  if (!field.quoted) return std::string(field.text);
  std::string content;
  std::string_view inner = field.text.substr(1, field.text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    content += inner[i];
    // next_token lets a quote into the content only as one of a pair, so skipping the byte after
    // it drops exactly the second quote.
    if (inner[i] == '"') ++i;  // the second quote of ""
  }
  return content;
}

std::optional<ReadFailure> read_record(std::string_view line, const Columns& columns,
                                       Record& record) {
  // A false here is no error, just a line for the full reader, which clears what the quick pass
  // has left in `rest` and finds the reason if the line is bad.
  if (read_plain_record(line, columns, record)) return std::nullopt;
  return read_any_record(line, columns, record);
}

// Must accept only lines that read_any_record reads with the same result. Quotes, comments,
// delimiters, letters, angles, missing columns and a negative sigma all end in false.
bool read_plain_record(std::string_view line, const Columns& columns, Record& record) {
  line = without_cr(line);
  record.rest.clear();
  std::array<std::optional<double>, 5> values{};  // by Role
  std::array<std::string_view, 5> texts{};
  int number = 0;
  for (std::size_t at = skip_blanks(line, 0); at < line.size(); at = skip_blanks(line, at)) {
    if (line[at] == '"' || (number == 0 && line[at] == '#')) return false;
    const std::size_t start = at;
    const Role role = role_of(columns, ++number);
    if (role == Role::other) {
      for (; at < line.size() && !is_blank(line[at]); ++at)
        if (is_delimiter(line[at])) return false;
      record.rest.push_back({line.substr(start, at - start), false});
      continue;
    }
    // A chosen field is the number alone: it ends where the number does.
    const PlainDecimal read = read_plain_decimal_prefix(line.substr(start));
    at = start + read.end;
    // The number must reach a blank or the end of the line. In "52.5N" it stops at the N, and in
    // "5E" the exponent has no digits, so both go to the full reader, which knows hemisphere
    // letters.
    if (!read.value || (at < line.size() && !is_blank(line[at]))) return false;
    const auto r = static_cast<std::size_t>(role);
    values[r] = read.value;
    texts[r] = line.substr(start, at - start);
  }
  // Once this holds, each chosen column has been met and its value stored, so the latitude and
  // longitude below can be dereferenced. That relies on both columns being at least 1 and
  // distinct.
  if (number == 0 || last_column(columns) > number) return false;
  const std::optional<double>& sigma_h = values[static_cast<std::size_t>(Role::sigma_h)];
  if (sigma_h && *sigma_h < 0.0) return false;
  record.kind = LineKind::data;
  record.lat = *values[static_cast<std::size_t>(Role::lat)];
  record.lon = *values[static_cast<std::size_t>(Role::lon)];
  record.lat_text = texts[static_cast<std::size_t>(Role::lat)];
  record.lon_text = texts[static_cast<std::size_t>(Role::lon)];
  record.h = values[static_cast<std::size_t>(Role::h)];
  record.sigma_h = sigma_h;
  return true;
}

std::optional<ReadFailure> read_any_record(std::string_view line, const Columns& columns,
                                           Record& record) {
  line = without_cr(line);
  record.rest.clear();
  // The record may be reused from line to line, so optional values of an earlier line are cleared
  // before any return.
  record.h.reset();
  record.sigma_h.reset();
  if (is_blank_line(line) || is_comment(line)) {
    record.kind = is_comment(line) ? LineKind::comment : LineKind::blank;
    return std::nullopt;
  }
  record.kind = LineKind::data;
  // Separators are checked before any number is read, so a mixed line is reported as such and not
  // as a bad number in one of its pieces.
  std::variant<Shape, ReadFailure> shape = shape_of(line);
  if (const ReadFailure* failure = std::get_if<ReadFailure>(&shape)) return *failure;
  int fields = std::get<Shape>(shape).fields;
  if (last_column(columns) > fields)
    return ReadFailure{Problem::missing_field, first_missing(columns, fields), line, fields};

  std::array<Read, 5> reads{};  // by Role
  std::optional<ReadFailure> failure;
  int number = 0;
  for_each_token(line, [&](const Token& token) {
    Role role = role_of(columns, ++number);
    // The walk runs on after a failure, so this keeps the first one, the leftmost bad field.
    if (failure) return;
    if (role == Role::other) {
      record.rest.push_back(token.field);
      return;
    }
    std::variant<Coordinate, Problem> value = field_number(token.field);
    if (const Problem* problem = std::get_if<Problem>(&value)) {
      failure = ReadFailure{*problem, number, token.field.text, 0};
      return;
    }
    reads[static_cast<std::size_t>(role)] = {std::get<Coordinate>(value), number, token.field.text};
  });
  if (failure) return failure;

  Read& lat = reads[static_cast<std::size_t>(Role::lat)];
  Read& lon = reads[static_cast<std::size_t>(Role::lon)];
  // Runs before the values are copied, since it may exchange the two reads.
  if ((failure = assign_roles(columns, lat, lon))) return failure;
  record.lat = lat.coordinate.value;
  record.lon = lon.coordinate.value;
  record.lat_text = plain_text(lat);
  record.lon_text = plain_text(lon);
  if (columns.h > 0) {
    const Read& h = reads[static_cast<std::size_t>(Role::h)];
    if ((failure = check_height(h, false))) return failure;
    record.h = h.coordinate.value;
  }
  if (columns.sigma_h > 0) {
    const Read& sigma = reads[static_cast<std::size_t>(Role::sigma_h)];
    if ((failure = check_height(sigma, true))) return failure;
    record.sigma_h = sigma.coordinate.value;
  }
  return std::nullopt;
}

// A line is a header if it splits properly, reaches the last chosen column and has no field that
// reads as a number, in the other columns too. Names such as "N" or "E" pass, because a hemisphere
// letter without digits is no number. The names returned are in the order of `rest` in a record.
std::optional<std::vector<Field>> read_header(std::string_view line, const Columns& columns) {
  line = without_cr(line);
  if (is_blank_line(line) || is_comment(line)) return std::nullopt;
  std::variant<Shape, ReadFailure> shape = shape_of(line);
  if (std::holds_alternative<ReadFailure>(shape) ||
      std::get<Shape>(shape).fields < last_column(columns))
    return std::nullopt;
  std::vector<Field> names;
  bool numbers = false;
  int number = 0;
  for_each_token(line, [&](const Token& token) {
    numbers |= std::holds_alternative<Coordinate>(field_number(token.field));
    if (role_of(columns, ++number) == Role::other) names.push_back(token.field);
  });
  if (numbers) return std::nullopt;
  return names;
}

// Gives, for example, "no field 4: the line has 2 fields", or the field's number, its quoted text
// and the words of the problem. Field 0 means the line as a whole and gets no number.
std::string describe(const ReadFailure& failure) {
  std::string words;
  if (failure.problem == Problem::missing_field) {
    words.append("no field ").append(std::to_string(failure.field));
    words.append(": the line has ").append(std::to_string(failure.fields));
    words.append(failure.fields == 1 ? " field" : " fields");
    return words;
  }
  if (failure.field > 0) words.append("field ").append(std::to_string(failure.field)).append(" ");
  words.append(quoted_text(failure.text)).append(": ");
  words.append(problem_words[static_cast<std::size_t>(failure.problem)]);
  return words;
}

std::string quoted_text(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(shortened(text, 48)).append(1, '"');
  return quoted;
}

}  // namespace zolvek::calculator
