// The answer step of the query tool on a batch.
#include <algorithm>
#include <array>
#include <cstddef>

#include "records/write/answer_format.h"
#include "tool/tool.h"

namespace zolvek::tool {

char* answer_batch(char* out, std::span<const double> LAT, std::span<const double> LON,
                   const Answering& with, std::string_view record_end) {
  constexpr std::size_t MOST = ANSWER_BATCH;
  std::array<float, MOST> VAL;
  for (std::size_t done = 0; done < LAT.size(); done += MOST) {
    const std::size_t n = std::min(MOST, LAT.size() - done);
    const auto lat = LAT.subspan(done, n), lon = LON.subspan(done, n);
    const auto val = std::span(VAL).first(n);
    spline::window_values(with.surface, with.window, spline::NaNCoordinate::Evaluated, lat, lon,
                          val, OUT_OF_WINDOW, with.hint);
    out = records::answer_format::put_answers(out, lat, lon, val, record_end);
  }
  return out;
}

}  // namespace zolvek::tool
