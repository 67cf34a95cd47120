// The one way the calibration routines stop on a limit of fixed storage.
#pragma once

#include <string_view>

namespace zolvek::calibration {

// Ends the run with LIMIT_STATUS after closing every unit, writing
// "zolvek: limit exceeded: <detail>" on standard error.
[[noreturn]] void stop_at_limit(std::string_view detail);

}  // namespace zolvek::calibration
