// The build of the surface model on a grid: the axes (padded beyond the
// seam for a global grid), the data rows with their holes filled, the fit,
// and the coefficients that holes touch marked.
#include "spline/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "spline/fit.h"
#include "spline/parallel_blocks.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

constexpr double CIRCLE_DEGREES = 360.0;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::size_t count_of(long long n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Grids of fewer nodes are fitted on one thread: starting more costs more
// than it saves.
constexpr std::size_t PARALLEL_NODES = std::size_t{1} << 20;

int threads_for(const grid::Grid& g, int threads) {
  if (threads > 0) return threads;
  if (g.geometry.nodes() < PARALLEL_NODES) return 1;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// How the fit reads a grid: the columns of its x axis (for a global grid the
// circle with PADDING columns copied from beyond the seam on each side),
// and for each row the row whose values stand in when it has none.
class Layout {
 public:
  Layout(const grid::Grid& g, int padding)
      : g_(g),
        padding_(padding),
        circle_(g.CIRCLE),
        used_(g.CIRCLE > 0 ? g.CIRCLE : g.NX()),
        columns_(g.CIRCLE > 0 ? g.CIRCLE + 2 * padding : g.NX()) {}

  int columns() const { return columns_; }
  // The grid column of fit column q.
  int source(int q) const {
    if (circle_ == 0) return q;
    const int c = (q - padding_) % circle_;
    return c < 0 ? c + circle_ : c;
  }
  // The longitudes of the fit's columns, each origin + offset x step, the
  // product and the sum rounded once.
  std::vector<double> axis() const {
    std::vector<double> x(count_of(columns_));
    for (int q = 0; q < columns_; ++q) {
      const double offset = static_cast<double>(q - padding_) * g_.geometry.XSTEP;
      x[static_cast<std::size_t>(q)] = g_.geometry.LON0 + offset;
    }
    return x;
  }
  bool has_holes(int j) const { return holes_[static_cast<std::size_t>(j)] > 0; }
  double value(int q, int j) const {
    return g_.FGRID[count_of(grid::node_index(source(q), j, g_.LDF()))];
  }

  // Counts the holes of each row (of the columns that the fit reads once),
  // then chooses each row's stand-in: itself when it has a value, else the
  // nearest row that has one (the southern on a tie). Returns the holes.
  std::size_t find_holes(int threads) {
    const int rows = g_.NY();
    holes_.assign(count_of(rows), 0);
    for_each_block(rows, 64, threads, [&](int, long long first, long long count) {
      for (long long j = first; j < first + count; ++j) {
        const double* row = g_.FGRID.data() + grid::node_index(0, j, g_.LDF());
        holes_[static_cast<std::size_t>(j)] = static_cast<int>(
            std::count_if(row, row + used_, [](double v) { return std::isnan(v); }));
      }
    });
    std::size_t total = 0;
    for (const int h : holes_) total += static_cast<std::size_t>(h);
    stand_in_.resize(count_of(rows));
    for (int j = 0; j < rows; ++j) {
      int s = j;
      for (int d = 1; holes_[static_cast<std::size_t>(s)] == used_ && (j - d >= 0 || j + d < rows);
           ++d) {
        if (j - d >= 0 && holes_[static_cast<std::size_t>(j - d)] < used_) {
          s = j - d;
        } else if (j + d < rows && holes_[static_cast<std::size_t>(j + d)] < used_) {
          s = j + d;
        }
      }
      stand_in_[static_cast<std::size_t>(j)] = s;
    }
    return total;
  }

  // Row j as the fit reads it into out (columns() values): the values of
  // its stand-in, each hole filled by linear interpolation along the row
  // between the nearest nodes with values, beyond the first and the last of
  // them their value; zero in a grid without any value.
  void fill_row(int j, double* out) const {
    const int s = stand_in_.empty() ? j : stand_in_[static_cast<std::size_t>(j)];
    for (int q = 0; q < columns_; ++q) out[q] = value(q, s);
    if (stand_in_.empty() || holes_[static_cast<std::size_t>(s)] == 0) return;
    int before = -1;  // the last node with a value
    for (int q = 0; q <= columns_; ++q) {
      if (q < columns_ && std::isnan(out[q])) continue;
      if (before < 0 && q == columns_) {
        std::fill_n(out, columns_, 0.0);
      } else if (before < 0) {
        std::fill_n(out, q, out[q]);
      } else if (q == columns_) {
        std::fill(out + before + 1, out + columns_, out[before]);
      } else {
        const double step = (out[q] - out[before]) / (q - before);
        for (int p = before + 1; p < q; ++p) out[p] = out[before] + step * (p - before);
      }
      before = q;
    }
  }

 private:
  const grid::Grid& g_;
  int padding_;
  int circle_;
  int used_;  // columns read once
  int columns_;
  std::vector<int> holes_;     // of each row
  std::vector<int> stand_in_;  // of each row
};

// Sets to NaN every coefficient whose B-spline does not vanish at some hole
// node: coefficient (i, j) for the hole nodes (p, q) with i among the x
// collocation row p's coefficients and j among the y row q's.
void mark_holes(const Layout& layout, const grid::Grid& g, Model& model, int threads) {
  const std::vector<double> x = layout.axis();
  const std::vector<Support> sx =
      collocation_support(model.NXCOEF, x.data(), model.KX, model.XKNOT.data());
  const std::vector<Support> sy =
      collocation_support(model.NYCOEF, g.YAXIS.data(), model.KY, model.YKNOT.data());
  double* coef = model.XYCOEF.data();
  // Each coefficient row is written by one worker only.
  for_each_block(model.NYCOEF, 16, threads, [&](int, long long first, long long count) {
    for (long long j = first; j < first + count; ++j) {
      // The node rows whose B-splines along y include coefficient row j:
      // collocation row q begins within q - KY + 1 .. q.
      const long long last = std::min<long long>(j + model.KY - 1, model.NYCOEF - 1);
      for (long long q = std::max<long long>(j - model.KY + 1, 0); q <= last; ++q) {
        const Support& up = sy[static_cast<std::size_t>(q)];
        const int row = static_cast<int>(q);
        if (j < up.first || j >= up.first + up.count || !layout.has_holes(row)) continue;
        for (int p = 0; p < model.NXCOEF; ++p) {
          if (!std::isnan(layout.value(p, row))) continue;
          const Support& along = sx[static_cast<std::size_t>(p)];
          std::fill_n(coef + grid::node_index(along.first, j, model.NXCOEF), along.count, NaN);
        }
      }
    }
  });
}

}  // namespace

double Longitudes::reduced(double lon) const {
  double d = std::fmod(lon - west, CIRCLE_DEGREES);
  if (d < 0.0) d += CIRCLE_DEGREES;
  if (d >= CIRCLE_DEGREES) d = 0.0;  // a small negative remainder rounded up to the circle
  return west + d;
}

int seam_padding(int k) {
  // For order k, the interpolating spline on evenly spaced nodes spreads a
  // change of one value by a factor rho_k a node (the root of modulus below
  // 1 nearest to 1 of the spline's Euler-Frobenius polynomial); padding P
  // makes rho_k^(P - k) < 1e-16, and k more cover the spline's support.
  static constexpr std::array<int, 12> PADDING = {0, 1, 2, 24, 32, 42, 50, 59, 67, 76, 85, 93};
  return k < static_cast<int>(PADDING.size()) ? PADDING[static_cast<std::size_t>(std::max(k, 0))]
                                              : 10 * k;
}

grid::Window Model::window() const {
  grid::Window w = grid->window();
  if (global()) {
    w.lon_min = -std::numeric_limits<float>::infinity();
    w.lon_max = std::numeric_limits<float>::infinity();
  }
  return w;
}

Model INTERPOL_2D(std::shared_ptr<const grid::Grid> grid, int KX, int KY, int threads) {
  const grid::Grid& g = *grid;
  threads = threads_for(g, threads);
  const bool global = g.CIRCLE > 0;
  Layout layout(g, global ? seam_padding(KX) : 0);
  const int NX = layout.columns(), NY = g.NY();
  Model model;
  model.grid = std::move(grid);
  model.KX = KX;
  model.KY = KY;
  model.XKNOT = storage::Buffer<double>(count_of(0LL + NX + KX));
  model.YKNOT = storage::Buffer<double>(count_of(0LL + NY + KY));
  model.XYCOEF = storage::Buffer<double>(count_of(static_cast<long long>(NX) * NY));
  model.NXCOEF = NX;
  model.NYCOEF = NY;
  model.PADDING = global ? seam_padding(KX) : 0;
  model.longitudes = {global, g.geometry.LON0};

  std::vector<double> padded_axis;
  std::span<const double> x_axis = g.XAXIS;
  if (global) {
    padded_axis = layout.axis();
    x_axis = padded_axis;
  }
  DBSNAK(NX, x_axis, KX, model.XKNOT);
  DBSNAK(NY, g.YAXIS, KY, model.YKNOT);
  model.holes = layout.find_holes(threads);

  DataRows rows{g.FGRID.data(), g.LDF(), {}};
  if (global || model.holes > 0) {
    rows = {nullptr, NX, [&layout, NX](int first, int count, double* out) {
              for (int c = 0; c < count; ++c)
                layout.fill_row(first + c, out + grid::node_index(0, c, NX));
            }};
  }
  fit_rows(NX, x_axis, NY, g.YAXIS, rows, KX, KY, model.XKNOT, model.YKNOT, model.XYCOEF, threads);
  if (model.holes > 0) mark_holes(layout, g, model, threads);
  return model;
}

Model load_model(std::string_view file) {
  return INTERPOL_2D(std::make_shared<grid::Grid>(grid::load_grid(file, grid::TOOL)), grid::KX,
                     grid::KY);
}

}  // namespace zolvek::spline
