/*
 * Turns a grid file and a pair of orders into a fitted model. load relies on load_grid, which asks
 * read_model_grid first: an empty result means a text grid, still to be read by grid::load_grid,
 * while a model file comes back already read. Bad options or too few nodes end the run through
 * records::fail before any fit, whereas parse_orders hands its message back to the caller.
 */
#include "loading/loading.h"

#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "loading/raster.h"
#include "records/io/failure.h"

namespace zolvek::loading {
namespace {

// An order written as plain digits, within the bounds; 0 when it is not.
int order_of(std::string_view text) {
  int order = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
  const bool digits = !text.empty() && text.front() != '-' && text.front() != '+';
  // Parsing must use up the whole text: "4x" stops at the x and gives 0.
  if (!digits || error != std::errc() || end != text.data() + text.size()) return 0;
  return order >= LOWEST_ORDER && order <= HIGHEST_ORDER ? order : 0;
}

// Ends the run when an axis holds fewer nodes than its order: the fit needs
// at least as many nodes as the order on each axis.
void require_nodes(const grid::Geometry& g, const Orders& orders, std::string_view file) {
  struct Axis {
    int nodes;
    int order;
    const char* what;
    const char* along;
  };
  const Axis axes[] = {{g.NX, orders.KX, "columns", "longitude"},
                       {g.NY, orders.KY, "rows", "latitude"}};
  for (const Axis& axis : axes) {
    // Equality passes: 4 nodes are enough for order 4, 3 are not.
    if (axis.nodes >= axis.order) continue;
    records::fail(records::message::CONVERSION_ERROR, grid::GRID_UNIT, file,
                  "only " + std::to_string(axis.nodes) + " " + axis.what +
                      ", fewer than the order " + std::to_string(axis.order) + " along " +
                      axis.along);
  }
}

}  // namespace

std::variant<Orders, std::string> parse_orders(std::string_view text) {
  const std::size_t comma = text.find(',');
  const int KX = comma == std::string_view::npos ? 0 : order_of(text.substr(0, comma));
  // Only the first comma splits, so "4,5,6" leaves "5,6" here, which order_of turns into 0.
  const int KY = comma == std::string_view::npos ? 0 : order_of(text.substr(comma + 1));
  // Zero can mark a failure because it lies below LOWEST_ORDER.
  if (KX == 0 || KY == 0) {
    return "the orders must be KX,KY, each a whole number from " + std::to_string(LOWEST_ORDER) +
           " to " + std::to_string(HIGHEST_ORDER) + ", not \"" + std::string(text) + "\"";
  }
  return Orders{KX, KY};
}

LoadedGrid load_grid(const Source& source) {
  std::optional<grid::Grid> model_grid = read_model_grid(source.file, source.band);
  const bool text = !model_grid;
  if (!text && source.geometry) {
    records::fail(records::message::CONVERSION_ERROR, grid::GRID_UNIT, source.file,
                  "a model file has its own geometry: --geometry is for text grids");
  }
  if (text && source.band != 0) {
    records::fail(records::message::CONVERSION_ERROR, grid::GRID_UNIT, source.file,
                  "a text grid has one band: --band is for model files");
  }
  if (text) {
    const grid::Geometry& g = source.geometry.value_or(grid::TOOL);
    // Checked before the text is read, since its geometry comes from the source and not from the
    // file.
    require_nodes(g, source.orders, source.file);
    model_grid = grid::load_grid(source.file, g);
  } else {
    require_nodes(model_grid->geometry, source.orders, source.file);
  }
  // A geometry given explicitly clears the flag, even one equal to grid::TOOL.
  return {std::make_shared<const grid::Grid>(std::move(*model_grid)), text && !source.geometry};
}

Loaded load(const Source& source) {
  LoadedGrid loaded = load_grid(source);
  // The move empties only loaded.grid, so loaded.tool_grid is still valid afterwards.
  return {spline::INTERPOL_2D(std::move(loaded.grid), source.orders.KX, source.orders.KY),
          loaded.tool_grid};
}

}  // namespace zolvek::loading
