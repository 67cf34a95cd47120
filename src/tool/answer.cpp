// The answer step of the query tool on a batch.
#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>

#include "records/write/answer_format.h"
#include "tool/tool.h"

namespace zolvek::tool {

char* answer_batch(char* out, std::span<const double> LAT, std::span<const double> LON,
                   const Answering& with, std::string_view record_end, std::span<float> values) {
  constexpr std::size_t MOST = ANSWER_BATCH;
  std::array<float, MOST> VAL;
  for (std::size_t done = 0; done < LAT.size(); done += MOST) {
    const std::size_t n = std::min(MOST, LAT.size() - done);
    const auto lat = LAT.subspan(done, n), lon = LON.subspan(done, n);
    const auto val = values.empty() ? std::span(VAL).first(n) : values.subspan(done, n);
    // In the wide record a point outside has no value, so that it shows
    // asterisks as in the fixed one.
    const float outside =
        with.layout.wide ? std::numeric_limits<float>::quiet_NaN() : OUT_OF_WINDOW;
    spline::window_values(with.surface, with.window, spline::NaNCoordinate::Evaluated, lat, lon,
                          val, outside, with.hint);
    out = with.layout.wide ? records::wide_answers::put_answers(out, lat, lon, val,
                                                                with.layout.decimals, record_end)
                           : records::answer_format::put_answers(out, lat, lon, val, record_end);
  }
  return out;
}

std::string AnswerLayout::unread() const {
  if (wide) return records::wide_answers::unread_answer(decimals);
  return "***********   ************   ******";
}

}  // namespace zolvek::tool
