/*
 * Stops the run when an order maximum is above MAX_ORDER, testing KXMAX first, so that only KXMAX
 * is named when both are too large.
 */
#include <string>

#include "calibration/calibration.h"
#include "records/io/failure.h"

namespace zolvek::calibration {

void check_order_limits(int KXMAX, int KYMAX) {
  for (auto [name, value] : {std::pair{"KXMAX", KXMAX}, std::pair{"KYMAX", KYMAX}}) {
    // Only the upper end is tested: 10 passes, 11 stops.
    if (value > MAX_ORDER) {
      records::stop_at_limit(std::string(name) + " = " + std::to_string(value) +
                             " is above the highest order " + std::to_string(MAX_ORDER) +
                             " that the residual tables hold");
    }
  }
}

}  // namespace zolvek::calibration
