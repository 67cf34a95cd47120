// The answer record of the query tool, and the answer step on a batch.
#include <array>
#include <cstddef>

#include "records/write/answer_format.h"
#include "tool/tool.h"

namespace zolvek::tool {

char* put_answer(char* out, double LAT, double LON, float VAL) {
  return records::answer_format::put_answer(out, LAT, LON, VAL);
}

char* answer_batch(char* out, std::span<const double> LAT, std::span<const double> LON,
                   const Answering& with, std::string_view record_end) {
  constexpr std::size_t MOST = ANSWER_BATCH;
  std::array<float, MOST> VAL;
  // Only the queries inside the window are evaluated: the others get the
  // out-of-window value and no evaluation (no warning of the surface).
  std::array<double, MOST> x, y, value;
  std::array<std::size_t, MOST> inside;
  for (std::size_t done = 0; done < LAT.size(); done += MOST) {
    const std::size_t n = std::min(MOST, LAT.size() - done);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double lat = LAT[done + i], lon = LON[done + i];
      VAL[i] = OUT_OF_WINDOW;
      if (with.window.takes_query(lat, lon)) {
        x[k] = lon;
        y[k] = lat;
        inside[k++] = i;
      }
    }
    with.surface.values(std::span(x).first(k), std::span(y).first(k), std::span(value).first(k),
                        with.hint);
    for (std::size_t j = 0; j < k; ++j) VAL[inside[j]] = static_cast<float>(value[j]);
    out = records::answer_format::put_answers(out, LAT.subspan(done, n), LON.subspan(done, n),
                                              std::span(VAL).first(n), record_end);
  }
  return out;
}

}  // namespace zolvek::tool
