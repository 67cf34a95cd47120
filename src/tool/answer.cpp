// The answer record of the query tool.
#include <algorithm>

#include "records/fixed.h"
#include "tool/tool.h"

namespace zolvek::tool {

char* put_answer(char* out, double LAT, double LON, float VAL) {
  constexpr char GAP[] = "   ";
  out = records::put_fixed(out, LAT, 11, 8);
  out = std::copy_n(GAP, 3, out);
  out = records::put_fixed(out, LON, 12, 8);
  out = std::copy_n(GAP, 3, out);
  return records::put_fixed(out, VAL, 6, 3);
}

}  // namespace zolvek::tool
