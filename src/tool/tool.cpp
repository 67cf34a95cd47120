#include "tool/tool.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "records/failure.h"
#include "records/reader.h"
#include "records/units.h"
#include "spline/spline.h"
#include "storage/storage.h"

namespace zolvek::tool {

using records::AtEnd;
using records::ReadResult;
using storage::DATA_2D;
using storage::GRID_CAPACITY;
using storage::VALOR_2D;

void INICIO(int NX, int NY, double LAT0, double LON0, double STEP) {
  // The grid storage holds GRID_CAPACITY nodes per axis; stop before any file is touched.
  for (auto [name, count] : {std::pair{"NX", NX}, std::pair{"NY", NY}}) {
    if (count > GRID_CAPACITY) {
      records::stop_at_limit(std::string(name) + " = " + std::to_string(count) + " is above the " +
                             std::to_string(GRID_CAPACITY) +
                             " nodes per axis of the grid storage, file " +
                             records::absolute_path(GRID_FILE));
    }
  }
  records::open_input(GRID_UNIT, GRID_FILE);
  // One read per number: each starts at the next record and takes its first value.
  for (int j = 1; j <= NY; ++j) {
    for (int i = 1; i <= NX; ++i) {
      std::size_t at =
          static_cast<std::size_t>(i - 1) + GRID_CAPACITY * static_cast<std::size_t>(j - 1);
      records::read(GRID_UNIT, std::span(&DATA_2D.FGRID[at], 1), AtEnd::Fail);
    }
  }
  records::close(GRID_UNIT);

  // origin + (i - 1) x STEP, product and sum each rounded once; never accumulated.
  for (int i = 1; i <= NX; ++i) {
    const double offset = (i - 1) * STEP;
    DATA_2D.XAXIS[static_cast<std::size_t>(i - 1)] = LON0 + offset;
  }
  for (int j = 1; j <= NY; ++j) {
    const double offset = (j - 1) * STEP;
    DATA_2D.YAXIS[static_cast<std::size_t>(j - 1)] = LAT0 + offset;
  }
}

namespace {

// The query state keeps its values from one query to the next: null values
// and a slash leave a coordinate as the previous query had it.
std::array<double, 2> QUERY = {0.0, 0.0};  // LAT, LON
double& LAT = QUERY[0];
double& LON = QUERY[1];
float VAL = 0.0f;

}  // namespace

void MAIN() {
  int nx = NX, ny = NY, kx = KX, ky = KY;
  double lat0 = LAT0, lon0 = LON0, step = STEP;

  INICIO(nx, ny, lat0, lon0, step);
  spline::INTERPOL_2D(nx, ny, kx, ky);

  // The bounds are singles; each test compares the double coordinate with a bound's exact value.
  const float LATMIN = static_cast<float>(lat0);
  const float LATMAX = static_cast<float>(lat0 + (ny - 1) * step);
  const float LONMIN = static_cast<float>(lon0);
  const float LONMAX = static_cast<float>(lon0 + (nx - 1) * step);

  const std::span<const double> xknot(VALOR_2D.XKNOT.data(), static_cast<std::size_t>(nx + kx));
  const std::span<const double> yknot(VALOR_2D.YKNOT.data(), static_cast<std::size_t>(ny + ky));
  const std::span<const double> coef(VALOR_2D.XYCOEF.data(), static_cast<std::size_t>(nx) * ny);

  records::open_input(QUERY_UNIT, QUERY_FILE);
  records::open_output(ANSWER_UNIT, ANSWER_FILE);
  records::Output& answers = records::output(ANSWER_UNIT);

  // A query cut short by the end of the file gets no answer.
  while (records::read(QUERY_UNIT, QUERY, AtEnd::Report) == ReadResult::Done) {
    if (LAT > LATMAX || LAT < LATMIN || LON < LONMIN || LON > LONMAX) {
      VAL = OUT_OF_WINDOW;
    } else {
      VAL = static_cast<float>(spline::DBS2VL(LON, LAT, kx, ky, xknot, yknot, nx, ny, coef));
    }
    put_answer(answers.reserve(ANSWER_LENGTH), LAT, LON, VAL);
    answers.commit(ANSWER_LENGTH);
    answers.end_record();
  }

  records::close(QUERY_UNIT);
  records::close(ANSWER_UNIT);
}

}  // namespace zolvek::tool
