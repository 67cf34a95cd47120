// The query loop of a filter run (any option but --free-form): each line of
// the query file read strictly (calculator/reading.h), answered in the
// format asked for, on the calling thread alone or with workers, with the
// same bytes on any number.
//
// The file is read in blocks of whole lines, numbered as they are read: on a
// plain file by the workers, one at a time in its turn, else by the calling
// thread. A worker reads, evaluates and formats every line of a block into
// the block's own text; the calling thread writes the blocks' texts in file
// order (lent to the output, without a copy), and between them the warnings
// (keep_going) or the failure of the records refused. A line longer than a
// block is joined whole before it is answered. Before the program waits for
// input that has not come, every answer to the lines read so far is handed
// to the system.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "calculator/reading.h"
#include "grid/grid.h"
#include "spline/surface.h"
#include "tool/tool.h"

namespace zolvek::tool {

// A model's surface (a view of the model) and the window in which it has values.
struct Answered {
  spline::Surface surface;
  grid::Window window;

  explicit Answered(const spline::Model& model) : surface(model), window(model.grid->window()) {}
};

// Where the lines come from and the answers go, and how each is made.
struct LineRun {
  int query_unit;
  int answer_unit;
  const Answered& model;
  const Answered* sigma;  // the standard deviation of the model's value, or none
  const Calculation& calculation;
  AnswerLayout fixed;           // the record of Format::fixed
  std::string_view record_end;  // of Format::fixed; the other formats end lines with LF
  std::optional<int> decimals;  // of the values and heights of the other formats
  bool keep_going = false;
};

// Answers every line of the connected query unit on the answer unit with
// up to `threads` workers beside the calling thread (none for 1). Returns
// the number of records refused and passed over by keep_going; without it
// the first refusal ends the run (failure 59, or 64 for a number beyond the
// double range), named by its record.
std::uint64_t answer_lines(const LineRun& run, int threads);

}  // namespace zolvek::tool
