// The answer record of the query tool.
#include <cstring>

#include "records/answer_format.h"
#include "tool/tool.h"

namespace zolvek::tool {
namespace {

constexpr int GAP = 3;  // blanks between the fields

char* put_gap(char* out) {
  std::memset(out, ' ', GAP);
  return out + GAP;
}

}  // namespace

char* put_answer(char* out, double LAT, double LON, float VAL) {
  out = put_gap(records::put_latitude(out, LAT));
  out = put_gap(records::put_longitude(out, LON));
  return records::put_value(out, VAL);
}

}  // namespace zolvek::tool
