#include "calibration/limits.h"

#include <string>

#include "calibration/calibration.h"
#include "records/failure.h"

namespace zolvek::calibration {

void stop_at_limit(std::string_view detail) {
  std::string line(records::PROGRAM_TAG);
  line += ": limit exceeded: ";
  line += detail;
  records::stop_run(line, LIMIT_STATUS);
}

void check_order_limits(int KXMAX, int KYMAX) {
  for (auto [name, value] : {std::pair{"KXMAX", KXMAX}, std::pair{"KYMAX", KYMAX}}) {
    if (value > MAX_ORDER) {
      stop_at_limit(std::string(name) + " = " + std::to_string(value) +
                    " is above the highest order " + std::to_string(MAX_ORDER) +
                    " that the residual tables hold");
    }
  }
}

}  // namespace zolvek::calibration
