// Answer records in batches.
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "records/answer_format.h"

namespace zolvek::records::answer_format {

// Writes one answer and then the record end for each index of LAT, advancing out past both; LON
// and VAL must be at least as long, as only LAT sets the count.
char* put_answers(char* out, std::span<const double> LAT, std::span<const double> LON,
                  std::span<const float> VAL, std::string_view record_end) {
  for (std::size_t i = 0; i < LAT.size(); ++i) {
    out = put_answer(out, LAT[i], LON[i], VAL[i]);
    std::memcpy(out, record_end.data(), record_end.size());
    out += record_end.size();
  }
  return out;
}

}  // namespace zolvek::records::answer_format
