// The query loop: one pipeline from blocks of Input.dat to answers, on the
// calling thread alone or with workers, with the same bytes on any number.
//
// Input.dat is read in blocks that end at a record's end (records/read/blocks.h).
// In each block the fast stage takes the runs of plain records and the
// answer step answers them in batches; whatever else follows (null values,
// slashes, repeat counts, a read continued on the next record, anything that
// fails) is one read of the full reader at the same place and with the
// query state that a loop of single reads would have there. A plain record
// sets both coordinates and ends its read, so after it the runs take over
// again. Failures only arise on the calling thread, in the order of the
// file.
//
// With workers, each takes a block read ahead and answers all its runs; the
// calling thread goes through the blocks in order, writes the workers'
// answers of each run from where the next read starts, and does the full
// reads. On a plain file more than two workers read the blocks too, one at
// a time in file order, so that the calling thread, which alone writes, does little
// else. Without workers (one thread, or none could be started) the calling
// thread does the same on each block as it comes, writing the answers
// straight into the answer unit.
//
// Hand-over: before the program waits for input that has not come, every
// answer to the queries read so far is handed to the system (a block is cut
// at what has come; the full reader hands over before it waits). Memory: the
// blocks read ahead, their answers and runs stay within a fixed budget
// whatever the thread count and the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "grid/grid.h"
#include "spline/surface.h"
#include "tool/tool.h"

namespace zolvek::tool {

// Bytes of input per block on `threads` threads; ZOLVEK_BLOCK_BYTES (a
// testing knob, so that small inputs cross many block boundaries) overrides
// it.
std::size_t block_bytes(int threads);

// Starts a worker thread; throws std::system_error when it cannot.
using StartThread = std::function<std::thread(std::function<void()>)>;

// Where the queries come from and the answers go: connected units, and the
// end of each answer record.
struct QueryFiles {
  int query_unit;
  int answer_unit;
  std::string_view record_end;
  AnswerLayout layout{};
};

// How the queries are read beyond the no-argument run's way (the command
// line's options).
struct Filtering {
  bool lon_first = false;  // the file's numbers are longitude, then latitude
  // The query unit is read as a filter (records::Input::read_as_filter):
  // comment records passed over, a value that cannot be read named by its
  // record.
  bool as_filter = false;
  // With as_filter: such a value gives a warning line and an answer of
  // asterisks, and reading goes on at the next record with the query state
  // from before that query.
  bool keep_going = false;
};

// Answers every query of the connected query unit on the answer unit, with
// up to `threads` workers beside the calling thread (none for 1), QUERY
// holding LAT and LON (LON and LAT with lon_first) as a loop of single reads
// keeps them. Workers that cannot be started are done without, down to
// none. Returns the number of queries passed over by keep_going.
std::uint64_t answer_queries(const spline::Surface& surface, const grid::Window& window,
                             int threads, const QueryFiles& files, std::array<double, 2>& QUERY,
                             const StartThread& start = {}, const Filtering& filtering = {});

}  // namespace zolvek::tool
