// The answer record of the query tool.
#include <algorithm>

#include "records/answer_format.h"
#include "tool/tool.h"

namespace zolvek::tool {

char* put_answer(char* out, double LAT, double LON, float VAL) {
  constexpr char GAP[] = "   ";
  out = records::put_latitude(out, LAT);
  out = std::copy_n(GAP, 3, out);
  out = records::put_longitude(out, LON);
  out = std::copy_n(GAP, 3, out);
  return records::put_value(out, VAL);
}

}  // namespace zolvek::tool
