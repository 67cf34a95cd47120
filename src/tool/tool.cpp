#include "tool/tool.h"

#include <array>
#include <cstddef>
#include <optional>

#include "cli/threads.h"
#include "grid/grid.h"
#include "loading/loading.h"
#include "records/io/units.h"
#include "spline/surface.h"
#include "tool/calculator_loop.h"
#include "tool/parallel.h"

namespace zolvek::tool {

int MAIN(const Run& run) {
  const int threads = run.threads > 0 ? run.threads : cli::thread_count();  // before any file

  const loading::Loaded loaded = loading::load(run.model);
  const spline::Model& model = loaded.model;
  const grid::Window window = model.window();
  const spline::Surface surface(model);
  const AnswerLayout layout{!loaded.tool_grid || run.decimals.has_value(),
                            run.decimals.value_or(records::wide_answers::DEFAULT_DECIMALS)};
  // The model of the value's standard deviation: read as the grid file is,
  // with the same geometry and orders.
  std::optional<loading::Loaded> sigma_loaded;
  if (!run.calculation.sigma_file.empty()) {
    loading::Source source = run.model;
    source.file = run.calculation.sigma_file;
    source.band = 0;
    sigma_loaded = loading::load(source);
  }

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
    // The free-form reader counts the line ends it reads; the calculator's
    // loop numbers its blocks' lines itself.
    if (run.free_form) records::input(QUERY_UNIT).read_as_filter();
    records::end_quietly_on_broken_pipe();
  }
  std::uint64_t passed_over = 0;
  if (run.as_filter && !run.free_form) {
    const Answered answered(model);
    std::optional<Answered> sigma;
    if (sigma_loaded) sigma.emplace(sigma_loaded->model);
    const LineRun lines{QUERY_UNIT,      ANSWER_UNIT, answered,       sigma ? &*sigma : nullptr,
                        run.calculation, layout,      run.record_end, run.decimals,
                        run.keep_going};
    passed_over = answer_lines(lines, threads);
  } else {
    const Filtering filtering{run.lon_first, run.as_filter, run.keep_going};
    // The query state keeps its values from one query to the next: null
    // values and a slash leave a coordinate as the previous query had it.
    std::array<double, 2> QUERY = {0.0, 0.0};  // LAT, LON
    passed_over =
        answer_queries(surface, window, threads, {QUERY_UNIT, ANSWER_UNIT, run.record_end, layout},
                       QUERY, {}, filtering);
  }

  records::close(QUERY_UNIT);
  records::close(ANSWER_UNIT);
  return passed_over > 0 ? 1 : 0;
}

}  // namespace zolvek::tool
