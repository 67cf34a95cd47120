// The query tool: the fixed geometry, the grid loader INICIO and MAIN.
#pragma once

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

// Reads ZOLVEK.dat (NX x NY numbers, one per record) into DATA_2D.FGRID and
// computes XAXIS and YAXIS. Returns only on success.
void INICIO(int NX, int NY, double LAT0, double LON0, double STEP);

// The whole query run: grid, model, Input.dat to Output.dat.
void MAIN();

}  // namespace zolvek::tool
