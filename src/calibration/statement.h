// One free-form output statement written in a single call.
#pragma once

#include "records/write/writer.h"

namespace zolvek::calibration {

// Writes the items (integers, singles, doubles, texts) as one output statement on the unit.
template <typename... Items>
void write_statement(int unit, const Items&... items) {
  records::FreeFormWriter writer;
  writer.begin(unit);
  (writer.put(items), ...);
  writer.end();
}

}  // namespace zolvek::calibration
