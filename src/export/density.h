// How closely a lattice's bilinear reading follows the spline surface: the
// reading that grid-shift readers make of an exported grid.
#pragma once

#include <cstddef>
#include <optional>

#include "export/options.h"

#include "zolvek/zolvek.h"

namespace zolvek::export_grid {

// The lattice of `subdivide` samples per grid cell in each direction over the
// window, with its first and last lines on the window's bounds.
Lattice sample_subdivided(const Surface& surface, int subdivide);

// The lattice of `subdivide` samples per grid cell over the grid cells that
// cover `region`: its bounds widened to the grid's nodes around them, within
// the window (a global model's longitudes go round the circle as far as the
// region asks). Nothing when the region and the window share no cell.
// Throws std::bad_alloc when the lattice has no room.
std::optional<Lattice> sample_region(const Surface& surface, int subdivide, const Region& region);

// The largest difference between the bilinear reading of the lattice's
// samples and the surface's value, and where it was found.
struct Difference {
  double largest = 0.0;
  double lat = 0.0;
  double lon = 0.0;
};

// The points checked in each lattice cell: `per_axis` x `per_axis` at the
// fractions k / (per_axis + 1) of its sides (its centre among them when
// per_axis is odd).
Difference bilinear_difference(const Surface& surface, const Lattice& lattice, int per_axis);

}  // namespace zolvek::export_grid
