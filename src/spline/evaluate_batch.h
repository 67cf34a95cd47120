// The batch ways of the evaluation for orders 3 x 3, of the values and of
// the values with their gradients: the points that the shortcut's guessed
// intervals hold, several at once in the lanes of a vector; every other
// point the one-point way, in the order of the points.
#pragma once

#include <span>

#include "spline/search.h"

namespace zolvek::spline::evaluation {

// The width of the vectors: the processor's extensions, each chosen only
// where the processor has it (two lanes for any x86-64).
enum class Lanes { baseline = 2, avx2 = 4, avx512 = 8 };

inline constexpr Lanes ALL_LANES[] = {Lanes::baseline, Lanes::avx2, Lanes::avx512};

bool supported(Lanes lanes);

// The widest that the processor has, found once.
Lanes widest_lanes();

// Whether the lanes take a surface: orders 3 x 3, at least 3 coefficients
// each way, and at most 2^31 - 1 in all (the lanes gather coefficients by
// 32-bit offsets; a larger surface goes the one-point way, whose offsets
// are 64-bit).
constexpr bool batch_lanes(int kx, int ky, long long nx, long long ny) {
  return kx == 3 && ky == 3 && nx >= 3 && ny >= 3 && nx * ny <= 0x7FFF'FFFFLL;
}

// out[i] = DBS2VL(x[i], y[i], 3, 3, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint)
// bit for bit, with the same reports in the same order; NXCOEF and NYCOEF
// at least 3, `lanes` supported, the spans of points of one size.
void values_3x3(Lanes lanes, std::span<const double> x, std::span<const double> y,
                std::span<double> out, std::span<const double> XKNOT, std::span<const double> YKNOT,
                int NXCOEF, int NYCOEF, std::span<const double> BSCOEF, SearchHint& hint);

// value[i], dx[i], dy[i] = value_and_gradient(x[i], y[i], 3, 3, XKNOT, YKNOT,
// NXCOEF, NYCOEF, BSCOEF, hint) bit for bit, with the same reports in the
// same order; the same conditions, the five spans of one size.
void values_and_gradients_3x3(Lanes lanes, std::span<const double> x, std::span<const double> y,
                              std::span<double> value, std::span<double> dx, std::span<double> dy,
                              std::span<const double> XKNOT, std::span<const double> YKNOT,
                              int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
                              SearchHint& hint);

}  // namespace zolvek::spline::evaluation
