// The query tool: the answer record and MAIN.
#pragma once

#include <array>
#include <cstddef>

#include "grid/grid.h"
#include "spline/surface.h"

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
// three blanks, VAL (6, 3); CR LF is added by the unit.
inline constexpr std::size_t ANSWER_LENGTH = 35;

// Writes the ANSWER_LENGTH characters of one answer record at out and
// returns out + ANSWER_LENGTH.
char* put_answer(char* out, double LAT, double LON, float VAL);

// The query loop on one thread: read a query into `query` (LAT, LON), answer
// it, until the end of the query file; a query cut short by the end of the
// file gets no answer.
void answer_in_order(const spline::Surface& surface, const grid::Window& window,
                     std::array<double, 2>& query);

// The whole query run: the grid of the tool's geometry, its model, then
// Input.dat to Output.dat, on the threads that cli::thread_count() gives
// (cli/threads.h); the answers, failures and status do not depend on them.
void MAIN();

}  // namespace zolvek::tool
