// The query pipeline, on the calling thread and with workers, against a loop
// of single reads of the full reader on arbitrary bytes.
//
// The first byte chooses the block size (1 to 256 bytes) and the number of
// workers (2 to 5); the rest is Input.dat. The loops run in-process on the
// tool's model of a fixed grid, each from a former Output.dat longer than
// any answers, and must end the same way (normally, or with the same
// failure line and status) with the same bytes in Output.dat.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "grid/grid.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "records/write/answer_format.h"
#include "spline/model.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "tool/parallel.h"
#include "tool/tool.h"

namespace zolvek::fuzz {
namespace {

namespace fs = std::filesystem;
using test_support::Outcome;

struct Model {
  spline::Model model;
  grid::Window window = model.grid->window();
  spline::Surface surface{model};
};

// The tool's model of a grid with a different value at every node.
const Model& model() {
  static const Model built = [] {
    auto grid = std::make_shared<grid::Grid>(grid::grid_of(grid::TOOL));
    for (int j = 0; j < grid->NY(); ++j)
      for (int i = 0; i < grid->NX(); ++i)
        grid->FGRID[static_cast<std::size_t>(i + 560 * j)] =
            10.0 + std::sin(i * 0.07) * 3 + j * 0.05;
    return Model{spline::INTERPOL_2D(std::move(grid), grid::KX, grid::KY)};
  }();
  return built;
}

// The reference: one read of the full reader per query, each answered alone.
void answer_read_by_read(std::array<double, 2>& query) {
  auto& [LAT, LON] = query;
  records::Input& queries = records::input(tool::QUERY_UNIT);
  records::Output& answers = records::output(tool::ANSWER_UNIT);
  while (records::read(queries, query, records::AtEnd::Report) == records::ReadResult::Done) {
    // Out of the window when a coordinate lies beyond a bound (a NaN lies
    // beyond none and goes to the evaluation).
    const grid::Window& w = model().window;
    const bool outside = LAT > w.lat_max || LAT < w.lat_min || LON < w.lon_min || LON > w.lon_max;
    const float VAL = outside ? tool::OUT_OF_WINDOW : static_cast<float>(model().surface(LON, LAT));
    records::answer_format::put_answer(answers.reserve(tool::ANSWER_LENGTH), LAT, LON, VAL);
    answers.commit(tool::ANSWER_LENGTH);
    answers.end_record();
  }
}

// The queries answered read by read (threads 0), or by the pipeline on the
// calling thread (1) or with workers, in blocks of `block` bytes.
Outcome run(int threads, std::size_t block) {
  { std::ofstream(tool::ANSWER_FILE, std::ios::binary) << std::string(4096, '#'); }
  std::array<double, 2> query = {0.0, 0.0};
  Outcome outcome = test_support::outcome_of([&] {
    records::open_input(tool::QUERY_UNIT, tool::QUERY_FILE);
    records::open_output(tool::ANSWER_UNIT, tool::ANSWER_FILE);
    if (threads == 0) {
      answer_read_by_read(query);
    } else {
      ::setenv("ZOLVEK_BLOCK_BYTES", std::to_string(block).c_str(), 1);
      tool::answer_queries(
          model().surface, model().window, threads,
          {tool::QUERY_UNIT, tool::ANSWER_UNIT, records::RECORD_END, tool::AnswerLayout{}}, query);
    }
    records::close_all();
  });
  outcome.files = test_support::keep(".", {tool::ANSWER_FILE});
  return outcome;
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zolvek;
  std::filesystem::current_path(fuzz::scratch_dir());
  fuzz::intercept_ends();
  fuzz::model();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek;
  if (size == 0) return 0;
  const std::size_t block = 1 + (data[0] & 0xFF);
  const int threads = 2 + (data[0] >> 4) % 4;
  {
    std::ofstream(tool::QUERY_FILE, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const fuzz::Outcome reference = fuzz::run(0, 0);
  for (const int n : {1, threads}) {
    const fuzz::Outcome pipeline = fuzz::run(n, block);
    const std::string who = "the pipeline on " + std::to_string(n) + " thread(s)";
    fuzz::expect(pipeline.exited == reference.exited && pipeline.status == reference.status,
                 who + " ended with another status");
    fuzz::expect(pipeline.err == reference.err,
                 who + " reported [" + pipeline.err + "], read by read [" + reference.err + "]");
    fuzz::expect(pipeline.files == reference.files, who + " wrote other answers");
  }
  return 0;
}
