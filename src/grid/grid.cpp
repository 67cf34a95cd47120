// INICIO: the grid loader.
#include "grid/grid.h"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "storage/storage.h"

namespace zolvek::grid {
namespace {

// Nodes per axis that the destination holds.
std::size_t columns_held(const Destination& to) {
  return std::min(static_cast<std::size_t>(to.LDF), to.XAXIS.size());
}
std::size_t rows_held(const Destination& to) {
  return std::min(to.FGRID.size() / static_cast<std::size_t>(to.LDF), to.YAXIS.size());
}

}  // namespace

void load_grid(std::string_view file, int NX, int NY, double LAT0, double LON0, double STEP,
               const Destination& to) {
  // Stop before any file is touched when the destination cannot hold the geometry.
  for (auto [name, count, held] :
       {std::tuple{"NX", NX, columns_held(to)}, std::tuple{"NY", NY, rows_held(to)}}) {
    if (count > 0 && static_cast<std::size_t>(count) > held) {
      records::stop_at_limit(std::string(name) + " = " + std::to_string(count) + " is above the " +
                             std::to_string(held) + " nodes per axis of the grid storage, file " +
                             records::absolute_path(file));
    }
  }
  records::open_input(GRID_UNIT, file);
  // One read per node, each starting at the next record and taking its
  // first value; a row of nodes lies together in FGRID.
  for (int j = 1; j <= NY && NX > 0; ++j) {
    const std::size_t row = static_cast<std::size_t>(to.LDF) * static_cast<std::size_t>(j - 1);
    records::read_each(GRID_UNIT, to.FGRID.subspan(row, static_cast<std::size_t>(NX)));
  }
  records::close(GRID_UNIT);
  node_axes(NX, NY, LAT0, LON0, STEP, to.XAXIS, to.YAXIS);
}

void node_axes(int NX, int NY, double LAT0, double LON0, double STEP, std::span<double> XAXIS,
               std::span<double> YAXIS) {
  // origin + (i - 1) x STEP, product and sum each rounded once; never accumulated.
  for (int i = 1; i <= NX; ++i) {
    const double offset = (i - 1) * STEP;
    XAXIS[static_cast<std::size_t>(i - 1)] = LON0 + offset;
  }
  for (int j = 1; j <= NY; ++j) {
    const double offset = (j - 1) * STEP;
    YAXIS[static_cast<std::size_t>(j - 1)] = LAT0 + offset;
  }
}

void INICIO(int NX, int NY, double LAT0, double LON0, double STEP) {
  using storage::DATA_2D;
  load_grid(GRID_FILE, NX, NY, LAT0, LON0, STEP,
            {DATA_2D.FGRID, storage::GRID_CAPACITY, DATA_2D.XAXIS, DATA_2D.YAXIS});
}

}  // namespace zolvek::grid
