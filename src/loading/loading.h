// The model that a program answers with, from any grid file: the text grid
// (of the tool's geometry or of one given), or any model file that the
// models library reads, fitted with the orders asked for. Refusals end the
// run with one failure line on the grid's unit, before any other file is
// opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "grid/grid.h"
#include "spline/model.h"

namespace zolvek::loading {

// The orders of a surface along longitude and latitude, each from
// LOWEST_ORDER to HIGHEST_ORDER.
struct Orders {
  int KX = grid::KX;
  int KY = grid::KY;
  friend bool operator==(const Orders&, const Orders&) = default;
};
inline constexpr int LOWEST_ORDER = 2;
inline constexpr int HIGHEST_ORDER = 10;

// "KX,KY": the orders, or the message saying what is wrong with the text.
std::variant<Orders, std::string> parse_orders(std::string_view text);

// Where a model comes from: a grid file, the geometry of a text grid (the
// tool's when none is given), the band of a model file (0: its only one) and
// the orders of the surface.
struct Source {
  std::string file = grid::GRID_FILE;
  std::optional<grid::Geometry> geometry;
  int band = 0;
  Orders orders;
};

// A model and whether it was fitted to a text grid of the tool's geometry,
// whose answers keep their fixed record.
struct Loaded {
  spline::Model model;
  bool tool_grid = false;
};

// The grid of a source, shared, and whether it is a text grid of the tool's
// geometry.
struct LoadedGrid {
  std::shared_ptr<const grid::Grid> grid;
  bool tool_grid = false;
};

// The grid alone, for callers that fit their own surfaces (the calibration):
// the rules and refusals of load, the nodes checked against source.orders.
LoadedGrid load_grid(const Source& source);

// The file's kind found from its content: a text grid goes to grid::load_grid
// with its failures, any other file to the models library. Too few nodes for
// the orders, and every refusal of a model file, end the run with a failure
// line (docs/models.md has the numbers).
Loaded load(const Source& source);

}  // namespace zolvek::loading
