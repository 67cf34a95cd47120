// INICIO: the grid loader.
#include "grid/grid.h"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "grid/grid_record.h"
#include "records/failure.h"
#include "records/plain_records.h"
#include "records/reader.h"
#include "records/units.h"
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
  // One read per number: each starts at the next record and takes its first
  // value. A plain record is taken straight from the unit's bytes, as the
  // reader's own first step takes it (the usual short one without a loop
  // over its bytes); anything else, and a record that runs past the bytes
  // read so far, is handed to the reader at the same place.
  records::Input& in = records::input(GRID_UNIT);
  const char* p = in.begin();
  GridRecordShape shape;
  for (int j = 1; j <= NY; ++j) {
    for (int i = 1; i <= NX; ++i) {
      std::size_t at = static_cast<std::size_t>(i - 1) +
                       static_cast<std::size_t>(to.LDF) * static_cast<std::size_t>(j - 1);
      const std::span<double> node = to.FGRID.subspan(at, 1);
      const char* next = read_grid_record(p, in.end(), node[0], shape);
      if (next == nullptr) next = records::read_plain_record(p, in.end(), node);
      if (next != nullptr) {
        p = next;
        continue;
      }
      in.consume_to(p);
      records::read(GRID_UNIT, node, records::AtEnd::Fail);
      p = in.begin();
    }
  }
  in.consume_to(p);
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
