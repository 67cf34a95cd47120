#include "tool/tool.h"

#include <array>
#include <cstddef>

#include "cli/threads.h"
#include "grid/grid.h"
#include "records/io/units.h"
#include "spline/pages.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"
#include "tool/parallel.h"

namespace zolvek::tool {

void MAIN() {
  (void)MAIN(Run{});
}

int MAIN(const Run& run) {
  const int threads = run.threads > 0 ? run.threads : cli::thread_count();  // before any file

  int nx = grid::TOOL.NX, ny = grid::TOOL.NY, kx = KX, ky = KY;
  double lat0 = grid::TOOL.LAT0, lon0 = grid::TOOL.LON0, step = grid::TOOL.STEP;

  // A fresh page costs more than the reading of its grid values: the pages
  // that the grid and the model will fill are obtained at once. (On a second
  // thread beside the grid's reading they took longer here, not less.)
  spline::provide_pages(storage::first(storage::VALOR_2D.XYCOEF, 1LL * nx * ny));
  spline::provide_pages(storage::first(storage::DATA_2D.FGRID, 1LL * storage::GRID_CAPACITY * ny));
  grid::load_grid(run.grid, nx, ny, lat0, lon0, step,
                  {storage::DATA_2D.FGRID, storage::GRID_CAPACITY, storage::DATA_2D.XAXIS,
                   storage::DATA_2D.YAXIS});
  spline::INTERPOL_2D(nx, ny, kx, ky);
  const grid::Window window = grid::window(nx, ny, lat0, lon0, step);
  const spline::Surface surface = spline::Surface::stored(nx, ny, kx, ky);

  if (run.input == "-") {
    records::open_standard_input(QUERY_UNIT);
  } else {
    records::open_input(QUERY_UNIT, run.input);
  }
  if (run.output == "-") {
    records::open_standard_output(ANSWER_UNIT);
  } else {
    records::open_output(ANSWER_UNIT, run.output,
                         run.as_filter ? records::Opening::Replace : records::Opening::Keep);
  }
  records::output(ANSWER_UNIT).set_record_end(run.record_end);
  if (run.as_filter) {
    records::input(QUERY_UNIT).read_as_filter();
    records::end_quietly_on_broken_pipe();
  }
  const Filtering filtering{run.lon_first, run.as_filter, run.keep_going};
  // The query state keeps its values from one query to the next: null values
  // and a slash leave a coordinate as the previous query had it.
  std::array<double, 2> QUERY = {0.0, 0.0};  // LAT, LON
  const std::uint64_t passed_over = answer_queries(
      surface, window, threads, {QUERY_UNIT, ANSWER_UNIT, run.record_end}, QUERY, {}, filtering);

  records::close(QUERY_UNIT);
  records::close(ANSWER_UNIT);
  return passed_over > 0 ? 1 : 0;
}

}  // namespace zolvek::tool
