// The query loop on several threads, with the sequential loop's bytes.
//
// The coordinator (the calling thread) reads Input.dat in blocks that end at
// a record's end, and the workers take each block's plain records
// (plain_records.h) in one pass: reading, evaluating and formatting their
// answers. The coordinator then goes through the blocks in order and writes
// their answers through the answer unit. Whatever is not a plain record
// (and every record that a read continues into) it reads itself with the
// full reader, at the same place, with the query state that the sequential
// loop would have there; a plain record after such a read is again a
// worker's, since a plain record sets both coordinates and ends its read.
// So every input gives the sequential loop's answers, failures and status:
// failures can only arise in the coordinator, in the order of the file.
//
// Memory: at most 2 x threads blocks are read ahead, each sized so that its
// bytes, answers and record positions stay within a fixed budget.
#pragma once

#include <array>
#include <cstddef>

#include "grid/grid.h"
#include "spline/surface.h"

namespace zolvek::tool {

// Bytes of input per block; ZOLVEK_BLOCK_BYTES (a testing knob, so that
// small inputs cross many block boundaries) overrides it.
std::size_t block_bytes(int threads);

// Answers every query of the connected query unit on the answer unit with
// `threads` (>= 2) workers, QUERY holding LAT and LON as the sequential loop
// keeps them.
void answer_in_parallel(const spline::Surface& surface, const grid::Window& window, int threads,
                        std::size_t block, std::array<double, 2>& QUERY);

}  // namespace zolvek::tool
