// INICIO: the grid loader.
#include "grid/grid.h"

#include <span>
#include <string>
#include <utility>

#include "records/failure.h"
#include "records/reader.h"
#include "records/units.h"
#include "storage/storage.h"

namespace zolvek::grid {

using storage::DATA_2D;
using storage::GRID_CAPACITY;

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
      records::read(GRID_UNIT, std::span(&DATA_2D.FGRID[at], 1), records::AtEnd::Fail);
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

}  // namespace zolvek::grid
