/*
 * Splits a CSV body into lines and gathers their points in parallel vectors. The first bad record,
 * or the first point beyond max_points, ends the reading with a BodyError and no partial result.
 */
#include "serve/csv_body.h"

#include <string>

namespace zolvek::serve {

std::variant<CsvPoints, BodyError> parse_csv_points(std::string_view body,
                                                    const calculator::Columns& columns,
                                                    std::size_t max_points) {
  CsvPoints points;
  calculator::Record record;
  std::size_t number = 0;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    const std::string_view line = body.substr(0, end);
    // A last line without a newline takes all that is left and empties the body, which ends the
    // loop.
    body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
    ++number;
    if (number == 1) {
      if (auto names = calculator::read_header(line, columns)) {
        points.names = std::move(*names);
        continue;
      }
    }
    if (const auto failure = calculator::read_record(line, columns, record)) {
      return BodyError{400, "record " + std::to_string(number) + ": " + describe(*failure)};
    }
    // Lines without data give no point but have been counted, so the number in a message is the
    // line's place in the body.
    if (record.kind != calculator::LineKind::data) continue;
    // Tested before the point is added, so exactly max_points are accepted.
    if (points.lat.size() == max_points) {
      return BodyError{413, "the body holds more than the " + std::to_string(max_points) +
                                " points of --max-points"};
    }
    points.lat.push_back(record.lat);
    points.lon.push_back(record.lon);
    if (record.h) points.h.push_back(*record.h);
    if (record.sigma_h) points.sigma_h.push_back(*record.sigma_h);
    points.rest.insert(points.rest.end(), record.rest.begin(), record.rest.end());
    points.rest_end.push_back(points.rest.size());
  }
  return points;
}

}  // namespace zolvek::serve
