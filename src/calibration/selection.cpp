/*
 * Reduces the residuals of one order pair to a mean and a deviation, and searches the table of
 * deviations for the pair to use once ERROR2D has filled it.
 */
#include "calibration/selection.h"

#include <cmath>
#include <cstddef>

namespace zolvek::calibration {

Statistics residual_statistics(float sum, int NOBS, std::span<const float> MODELV,
                               std::span<const float> OBSVAL) {
  const double count = static_cast<double>(NOBS);
  const double m = static_cast<double>(sum) / count;
  double squares = 0.0;
  for (std::size_t i = 0; i < MODELV.size(); ++i) {
    // Residuals 2 and 4 give m = 3, squares 1 + 1 and a deviation of 1.
    double d = (static_cast<double>(MODELV[i]) - static_cast<double>(OBSVAL[i])) - m;
    squares += d * d;
  }
  return {static_cast<float>(m), static_cast<float>(std::sqrt(squares / count))};
}

void choose_pair(const OrderTable& RESSTD, int KXMAX, int KYMAX, int& KXBEST, int& KYBEST) {
  // Larger than any finite float, so the first finite deviation is taken.
  double best = 1e99;
  for (int KX = 2; KX <= KXMAX; ++KX) {
    for (int KY = 2; KY <= KYMAX; ++KY) {
      const double deviation = RESSTD[KX - 1][KY - 1];
      if (deviation <= best) {
        best = deviation;
        KXBEST = KX;
        KYBEST = KY;
      }
    }
  }
}

}  // namespace zolvek::calibration
