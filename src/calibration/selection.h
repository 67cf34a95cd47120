// The residual statistics of one order pair and the choice of the pair.
#pragma once

#include <array>
#include <span>

#include "calibration/calibration.h"

namespace zolvek::calibration {

// The running sum of the residuals: (model - observed) formed in double
// precision, the sum added to it, the result rounded to single.
inline float add_residual(float sum, double model, float observed) {
  return static_cast<float>((model - static_cast<double>(observed)) + static_cast<double>(sum));
}

struct Statistics {
  float mean;
  float deviation;
};

// Mean and standard deviation from the running sum of NOBS residuals and the
// stored model values: m = sum / NOBS unrounded, the deviation
// sqrt(sum((MODELV - OBSVAL - m)^2) / NOBS) in double precision.
Statistics residual_statistics(float sum, int NOBS, std::span<const float> MODELV,
                               std::span<const float> OBSVAL);

// The pair of smallest deviation over (2..KXMAX) x (2..KYMAX); a later pair
// wins a tie and a deviation that is not a number is never chosen. KXBEST and
// KYBEST are left as they are when no pair is chosen.
void choose_pair(const OrderTable& RESSTD, int KXMAX, int KYMAX, int& KXBEST, int& KYBEST);

}  // namespace zolvek::calibration
