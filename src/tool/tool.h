// The query tool: the answer record and MAIN.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calculator/reading.h"
#include "grid/grid.h"
#include "loading/loading.h"
#include "records/write/answer_format.h"
#include "records/write/wide_answers.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace zolvek::tool {

// The orders of the tool's surface and the out-of-window value (grid.h).
using grid::KX;
using grid::KY;
using grid::OUT_OF_WINDOW;

// Units and names of the query and answer files (the grid file is the grid's).
inline constexpr int QUERY_UNIT = 1;
inline constexpr int ANSWER_UNIT = 2;
inline constexpr const char* QUERY_FILE = "Input.dat";
inline constexpr const char* ANSWER_FILE = "Output.dat";

// An answer record: LAT (11 columns, 8 decimals), three blanks, LON (12, 8),
// three blanks, VAL (6, 3); the record end is added by the unit.
using records::answer_format::ANSWER_LENGTH;

// How the answers are written: the fixed record of the tool's grid, or the
// wide record (records/wide_answers.h) of any other model, or of any model
// when the value's decimals are chosen.
struct AnswerLayout {
  bool wide = false;
  int decimals = records::wide_answers::DEFAULT_DECIMALS;  // of the wide record's value

  std::size_t length() const {
    return wide ? records::wide_answers::record_length(decimals) : ANSWER_LENGTH;
  }
  // The answer of a query that could not be read: every field asterisks.
  std::string unread() const;
};

// What the answer step evaluates with: the surface, its window, the calling
// thread's search hint, and the layout of the records.
struct Answering {
  const spline::Surface& surface;
  const grid::Window& window;
  spline::SearchHint& hint;
  const AnswerLayout& layout;
};

// The queries evaluated at once by answer_batch (a larger batch is taken in
// pieces of this size).
inline constexpr std::size_t ANSWER_BATCH = spline::WINDOW_BATCH;

// The answer step on a batch of queries: spline::window_values (a NaN
// coordinate goes to the evaluation, which reports it), then the answer
// records each followed by record_end, written at out; returns the end.
// Given room for them, the values written are also kept in `values`.
char* answer_batch(char* out, std::span<const double> LAT, std::span<const double> LON,
                   const Answering& with, std::string_view record_end,
                   std::span<float> values = {});

// How a filter's answers are written: the answer record (fixed, the wide
// one with decimals or a model file), or the calculator's text, CSV or JSON
// Lines (calculator/formats.h).
enum class Format { fixed, text, csv, json };

// What the height column holds and what the answer gives: ellipsoidal in,
// orthometric out (H = h - N), or the other way (h = H + N).
enum class HeightChange { none, h2H, H2h };

// The calculator's part of a filter run: how its lines are read and what
// each answer holds.
struct Calculation {
  calculator::Columns columns;
  bool header = false;  // the first line is column names, passed over
  Format format = Format::fixed;
  HeightChange height = HeightChange::none;
  bool deflection = false;  // xi and eta, from the surface's gradient
  std::string sigma_file;   // the model of the value's standard deviation, or ""
};

// What a run works with. The defaults are the run without arguments; the
// command line's options change them (see zolvek --help).
struct Run {
  loading::Source model;                 // the grid file, its geometry or band, the orders
  std::string input = QUERY_FILE;        // "-": standard input
  std::string output = ANSWER_FILE;      // "-": standard output
  int threads = 0;                       // 0: as cli::thread_count() gives
  bool lon_first = false;                // queries are longitude, then latitude
  std::string_view record_end = "\r\n";  // of the answer records
  bool keep_going = false;               // a query that cannot be read is answered with asterisks
  std::optional<int> decimals;           // of the value; given, the record is the wide one
  // Any option given: the run is a filter's. The output file is replaced
  // when opened, a broken pipe ends the run quietly, failures name the
  // query's record and comment lines are passed over.
  bool as_filter = false;
  // A filter's lines are read strictly, one record a line (calculator/reading.h),
  // unless free_form keeps the reading rules of Input.dat.
  bool free_form = false;
  Calculation calculation;
};

// The whole query run: the model of the run's grid file, then the
// queries to the answers, on the threads that the run or cli::thread_count()
// gives (cli/threads.h); the answers, failures and status do not depend on
// them. Returns the exit status: 0, or 1 when keep_going passed over a query.
int MAIN(const Run& run);

}  // namespace zolvek::tool
