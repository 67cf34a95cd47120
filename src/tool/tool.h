// The query tool: the fixed geometry, the grid loader INICIO and MAIN.
#pragma once

#include <cstddef>

namespace zolvek::tool {

// Fixed geometry and orders of the tool.
inline constexpr int NX = 560;
inline constexpr int NY = 160;
inline constexpr double LAT0 = 40.0;
inline constexpr double LON0 = -10.0;
inline constexpr double STEP = static_cast<double>(0.025f);  // 0.02500000037252903
inline constexpr int KX = 3;
inline constexpr int KY = 3;
inline constexpr float OUT_OF_WINDOW = 99.9999f;

// Units and names of the tool's files.
inline constexpr int GRID_UNIT = 1;
inline constexpr int QUERY_UNIT = 1;
inline constexpr int ANSWER_UNIT = 2;
inline constexpr const char* GRID_FILE = "ZOLVEK.dat";
inline constexpr const char* QUERY_FILE = "Input.dat";
inline constexpr const char* ANSWER_FILE = "Output.dat";

// An answer record: LAT (11 columns, 8 decimals), three blanks, LON (12, 8),
// three blanks, VAL (6, 3); CR LF is added by the unit.
inline constexpr std::size_t ANSWER_LENGTH = 35;

// Writes the ANSWER_LENGTH characters of one answer record at out and
// returns out + ANSWER_LENGTH.
char* put_answer(char* out, double LAT, double LON, float VAL);

// Reads ZOLVEK.dat (NX x NY numbers, one per record) into DATA_2D.FGRID and
// computes XAXIS and YAXIS. Returns only on success.
void INICIO(int NX, int NY, double LAT0, double LON0, double STEP);

// The whole query run: grid, model, Input.dat to Output.dat.
void MAIN();

}  // namespace zolvek::tool
