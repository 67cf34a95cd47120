#include "tool/tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "cli/threads.h"
#include "grid/grid.h"
#include "records/reader.h"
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

// The workers that the connected query file can keep busy: one a block of
// it and at most `threads`, so one for a file of one block (answered on this
// thread: workers would cost more to start than they save), and all of them
// when its size is not known beforehand (a pipe).
int workers_for(int threads, std::size_t block) {
  struct stat file {};
  if (::fstat(records::input(QUERY_UNIT).fd(), &file) != 0 || !S_ISREG(file.st_mode)) {
    return threads;
  }
  const std::size_t blocks = (static_cast<std::size_t>(file.st_size) + block - 1) / block;
  return static_cast<int>(std::clamp<std::size_t>(blocks, 1, static_cast<std::size_t>(threads)));
}

}  // namespace

void answer_in_order(const spline::Surface& surface, const grid::Window& window,
                     std::array<double, 2>& query) {
  auto& [LAT, LON] = query;
  float VAL = 0.0f;
  spline::SearchHint hint;
  records::Input& queries = records::input(QUERY_UNIT);
  records::Output& answers = records::output(ANSWER_UNIT);
  while (records::read(queries, query, records::AtEnd::Report) == records::ReadResult::Done) {
    VAL =
        window.takes_query(LAT, LON) ? static_cast<float>(surface(LON, LAT, hint)) : OUT_OF_WINDOW;
    put_answer(answers.reserve(ANSWER_LENGTH), LAT, LON, VAL);
    answers.commit(ANSWER_LENGTH);
    answers.end_record();
  }
}

void MAIN() {
  MAIN(Run{});
}

void MAIN(const Run& run) {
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
  if (run.as_filter) records::end_quietly_on_broken_pipe();
  const std::size_t block = block_bytes(threads);
  if (const int workers = threads > 1 ? workers_for(threads, block) : 1; workers > 1) {
    answer_in_parallel(surface, window, workers, block, QUERY);
  } else {
    answer_in_order(surface, window, QUERY);
  }

  records::close(QUERY_UNIT);
  records::close(ANSWER_UNIT);
}

}  // namespace zolvek::tool
