#include "tool/tool.h"

#include <array>
#include <cstddef>

#include "cli/threads.h"
#include "grid/grid.h"
#include "records/units.h"
#include "spline/pages.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"
#include "tool/parallel.h"

namespace zolvek::tool {
namespace {

// The query state keeps its values from one query to the next: null values
// and a slash leave a coordinate as the previous query had it.
std::array<double, 2> QUERY = {0.0, 0.0};  // LAT, LON

}  // namespace

void MAIN() {
  const int threads = cli::thread_count();  // before any file is touched
  int nx = grid::TOOL.NX, ny = grid::TOOL.NY, kx = KX, ky = KY;
  double lat0 = grid::TOOL.LAT0, lon0 = grid::TOOL.LON0, step = grid::TOOL.STEP;

  // A fresh page costs more than the reading of its grid values: the pages
  // that the grid and the model will fill are obtained at once. (On a second
  // thread beside the grid's reading they took longer here, not less.)
  spline::provide_pages(storage::first(storage::VALOR_2D.XYCOEF, 1LL * nx * ny));
  spline::provide_pages(storage::first(storage::DATA_2D.FGRID, 1LL * storage::GRID_CAPACITY * ny));
  grid::INICIO(nx, ny, lat0, lon0, step);
  spline::INTERPOL_2D(nx, ny, kx, ky);
  const grid::Window window = grid::window(nx, ny, lat0, lon0, step);
  const spline::Surface surface = spline::Surface::stored(nx, ny, kx, ky);

  records::open_input(QUERY_UNIT, QUERY_FILE);
  records::open_output(ANSWER_UNIT, ANSWER_FILE);
  answer_queries(surface, window, threads, {QUERY_UNIT, ANSWER_UNIT, records::RECORD_END}, QUERY);

  records::close(QUERY_UNIT);
  records::close(ANSWER_UNIT);
}

}  // namespace zolvek::tool
