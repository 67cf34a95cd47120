// The parallel query loop against the sequential one on arbitrary bytes.
//
// The first byte chooses the block size (1 to 256 bytes) and the number of
// workers (2 to 5); the rest is Input.dat. Both loops run in-process on the
// tool's model of a fixed grid, each from a former Output.dat longer than
// any answers, and must end the same way (normally, or with the same
// failure line and status) with the same bytes in Output.dat.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "grid/grid.h"
#include "records/failure.h"
#include "records/units.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"
#include "tool/parallel.h"
#include "tool/tool.h"

namespace zolvek::fuzz {
namespace {

namespace fs = std::filesystem;
using test_support::Outcome;

struct Model {
  grid::Window window;
  spline::Surface surface;
};

// The tool's model of a grid with a different value at every node.
const Model& model() {
  static const Model built = [] {
    auto [nx, ny, lat0, lon0, step] = grid::TOOL;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        storage::DATA_2D.FGRID[static_cast<std::size_t>(i + 560 * j)] =
            10.0 + std::sin(i * 0.07) * 3 + j * 0.05;
    for (int i = 0; i < nx; ++i)
      storage::DATA_2D.XAXIS[static_cast<std::size_t>(i)] = lon0 + i * step;
    for (int j = 0; j < ny; ++j)
      storage::DATA_2D.YAXIS[static_cast<std::size_t>(j)] = lat0 + j * step;
    int kx = grid::KX, ky = grid::KY;
    spline::INTERPOL_2D(nx, ny, kx, ky);
    return Model{grid::window(nx, ny, lat0, lon0, step), spline::Surface::stored(nx, ny, kx, ky)};
  }();
  return built;
}

Outcome run(int threads, std::size_t block) {
  { std::ofstream(tool::ANSWER_FILE, std::ios::binary) << std::string(4096, '#'); }
  std::array<double, 2> query = {0.0, 0.0};
  Outcome outcome = test_support::outcome_of([&] {
    records::open_input(tool::QUERY_UNIT, tool::QUERY_FILE);
    records::open_output(tool::ANSWER_UNIT, tool::ANSWER_FILE);
    if (threads > 1) {
      tool::answer_in_parallel(model().surface, model().window, threads, block, query);
    } else {
      tool::answer_in_order(model().surface, model().window, query);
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
  const fuzz::Outcome sequential = fuzz::run(1, 0);
  const fuzz::Outcome parallel = fuzz::run(threads, block);
  fuzz::expect(parallel.exited == sequential.exited && parallel.status == sequential.status,
               "the parallel loop ended with another status");
  fuzz::expect(parallel.err == sequential.err, "the parallel loop reported [" + parallel.err +
                                                   "], the sequential one [" + sequential.err +
                                                   "]");
  fuzz::expect(parallel.files == sequential.files, "the parallel loop wrote other answers");
  return 0;
}
