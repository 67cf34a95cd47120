// A CSV body of POST /v1/points (Content-Type: text/csv): one query record a
// line, read as the calculator reads its query lines (calculator/reading.h),
// blank and comment lines passed over. A first line of column names is taken
// as the header when it reads as one (no field of it is a number), so that
// no record is ever passed over as a header.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "calculator/reading.h"
#include "serve/points_body.h"

namespace zolvek::serve {

struct CsvPoints {
  std::vector<double> lat;
  std::vector<double> lon;
  std::vector<double> h;        // with a height column
  std::vector<double> sigma_h;  // with its standard deviation's column
  // Every record's other fields in their order, pointing into the body;
  // those of record k end at rest_end[k].
  std::vector<calculator::Field> rest;
  std::vector<std::size_t> rest_end;
  std::vector<calculator::Field> names;  // the header's other columns; none without a header
};

// The records of `body` in `columns`, or the error naming the first record
// refused ("record N: ...", N the line's number from 1; 400), or 413 for more
// than `max_points` records.
std::variant<CsvPoints, BodyError> parse_csv_points(std::string_view body,
                                                    const calculator::Columns& columns,
                                                    std::size_t max_points);

}  // namespace zolvek::serve
