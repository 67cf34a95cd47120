// The calculator's query records: one line of a query file read into a point
// (latitude, longitude, optional height and its standard deviation) and the
// other fields passed through, or refused with the field and what is wrong.
//
// The reading never answers another point: every text it does not read as
// written is refused. A line is
//   - blank (only blanks and tabs), or a comment (its first byte that is not a
//     blank or tab is #);
//   - or fields separated by blanks and tabs, or by commas, or by semicolons,
//     with blanks and tabs around them or not, one kind in a line. A line that
//     mixes the kinds (as "41,2 1,5" written with decimal commas does) is
//     refused: a decimal comma is never taken for a separator. In a comma or
//     semicolon line a field is the text between two of them without its
//     blanks around; a field may be empty.
// A field that begins with " (at the line's start or after a separator) is
// quoted, as in CSV: it ends at the next lone ", "" inside stands for one ",
// and a separator or the line's end must follow. A quoted text may hold
// blanks, commas and semicolons; a quoted number is a number.
//
// One CR at the end of the line is dropped (CR LF files); a CR elsewhere is an
// ordinary byte.
//
// The fields chosen for the coordinates and heights are read by the grammar
// of number.h: plain decimals ([sign] digits [. digits] [e|E [sign] digits],
// at least one digit before the exponent), or degrees, minutes and seconds
// (40d30'15", 40°30′15″, 40:30:15, 40d30.5', 40:30.5), each with an optional
// hemisphere letter (N, S, E, W) before or after it in place of a sign. The
// letters also tell which field is which (see Columns). No range is checked:
// whether a point lies in the window is the caller's test.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvek::calculator {

// The fields that hold the coordinates and heights, numbered from 1.
struct Columns {
  int lat = 1;
  int lon = 2;
  int h = 0;        // the height field, 0 for none
  int sigma_h = 0;  // its standard deviation, 0 for none (only with a height)
  // The order was chosen by the user (-c, -w): a hemisphere letter that
  // contradicts it is refused. Otherwise the letters decide which of the two
  // coordinate fields is the latitude (5.25W 40.5N is latitude 40.5).
  bool chosen = false;
};

// The columns of -c LAT,LON[,H[,SIGMA_H]]: two to four distinct field
// numbers from 1, separated by commas; nullopt for any other text.
std::optional<Columns> parse_columns(std::string_view text);

// -w, the short form of -c 2,1.
Columns swapped_columns();

// A field of the line as written: its bytes (the quotes included when quoted).
struct Field {
  std::string_view text;
  bool quoted = false;
};

// The text of a field: a quoted field without its quotes, "" read as ".
std::string field_content(const Field& field);

enum class LineKind { data, blank, comment };

struct Record {
  LineKind kind = LineKind::data;
  double lat = 0.0;
  double lon = 0.0;
  // The fields the coordinates were read from when they are plain decimals
  // (no quotes, angle or hemisphere letter), else empty; into the line.
  std::string_view lat_text, lon_text;
  std::optional<double> h;
  std::optional<double> sigma_h;
  std::vector<Field> rest;  // the other fields in their order, pointing into the line
};

// What is wrong with a refused line.
enum class Problem {
  unclosed_quote,              // a quoted field without its closing "
  text_after_quote,            // a closing " followed by something else than a separator
  blanks_with_commas,          // blanks and commas both separate fields
  blanks_with_semicolons,      // blanks and semicolons both separate fields
  commas_with_semicolons,      // commas and semicolons both separate fields
  missing_field,               // a chosen column beyond the line's last field
  empty_field,                 // nothing where a number is needed
  not_a_number,                // any other text where a number is needed
  decimal_comma,               // 41,2
  d_or_q_exponent,             // 4d1, 2.5q3 (or minutes without their mark: 40d30)
  logical,                     // T, .false.
  repeat_count,                // 2*, 2*40.5
  slash,                       // a slash
  sign_with_hemisphere,        // -5.25W
  minutes_or_seconds_over_59,  // 40:60, 40d30'75"
  out_of_range,                // 1e999, or 1e-400 (which only zero would hold)
  two_latitudes,               // 40N 41N
  two_longitudes,              // 5W 6E
  latitude_in_longitude_column,
  longitude_in_latitude_column,
  angle_as_height,  // a hemisphere letter or degrees-minutes-seconds as a height
  negative_sigma,   // a standard deviation below zero
  not_a_header,     // a first line taken as a header that is no header of column names
};

struct ReadFailure {
  Problem problem = Problem::not_a_number;
  int field = 0;          // the field's number from 1; 0 when the line as a whole is wrong
  std::string_view text;  // the field as written, or the whole line; points into the line
  int fields = 0;         // for missing_field: how many fields the line has
};

// Reads one line (without its LF) with the given columns into `record`,
// whose vector of other fields is reused. On failure returns what is wrong
// and leaves `record` unspecified. The record's and the failure's texts
// point into `line`.
std::optional<ReadFailure> read_record(std::string_view line, const Columns& columns,
                                       Record& record);

// read_record's two ways, apart for their tests: the common line of fields
// separated by blanks and tabs, with no comma, semicolon or leading quote,
// whose chosen fields are all plain decimals, read in one pass (false,
// `record` unspecified, for any other line: a blank or comment line, a
// refusal, another kind of field); and the full reading of any line.
// Where the first reads a line, it gives what the second gives.
bool read_plain_record(std::string_view line, const Columns& columns, Record& record);
std::optional<ReadFailure> read_any_record(std::string_view line, const Columns& columns,
                                           Record& record);

// Whether the line is a header of column names, and then the names of its
// other columns (those not chosen by `columns`, in order): a line of at least
// as many fields as the columns name, none of which reads as a number or an
// angle. A caller that passes over a first line as a header refuses one for
// which this gives nullopt, so that no query record is skipped unseen.
std::optional<std::vector<Field>> read_header(std::string_view line, const Columns& columns);

// The failure in words, as `field 2 "4d1": a d or q exponent`; the quoted
// text is cut to its first 48 bytes (at a character boundary) and "...".
std::string describe(const ReadFailure& failure);

// A text in quotes as describe gives it: cut to its first 48 bytes (at a
// character boundary) and "...".
std::string quoted_text(std::string_view text);

}  // namespace zolvek::calculator
