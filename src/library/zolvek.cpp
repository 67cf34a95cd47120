// The library's face over the grid loader, the model build and the spline
// surface, on storage that each loaded surface owns.
#include "zolvek/zolvek.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "spline/reports.h"
#include "spline/spline.h"
#include "spline/surface.h"

namespace zolvek {
namespace {

constexpr grid::Geometry G = grid::TOOL;
constexpr std::size_t NODES = static_cast<std::size_t>(G.NX) * static_cast<std::size_t>(G.NY);
static_assert(G.NX == GRID_COLUMNS && G.NY == GRID_ROWS);

// A load's end of the run, carried out of the records layer.
struct LoadEnded {
  records::Ending ending;
};

[[noreturn]] void throw_load_ended(const records::Ending& ending) {
  throw LoadEnded{ending};
}

// A load's own run, bound to the loading thread while the object lives: its
// own units, an end that throws LoadEnded, and the lines of its numerical
// reports kept off the console, for a GridError. Loads on other threads and
// the caller's own run are not touched.
class LoadRun {
 public:
  LoadRun() {
    context_.set_end_handler(throw_load_ended);
    context_.set_report_sink([this](std::string_view line) {
      if (!line.empty()) reports_.append(reports_.empty() ? "" : " ").append(line);
    });
  }
  LoadRun(const LoadRun&) = delete;
  LoadRun& operator=(const LoadRun&) = delete;

  const std::string& reports() const { return reports_; }

 private:
  records::Context context_;
  std::string reports_;
  records::Bound bound_{context_};
};

Window window_of(const grid::Geometry& g) {
  const grid::Window w = grid::window(g);
  return {w.LATMIN, w.LATMAX, w.LONMIN, w.LONMAX};
}

// How a lattice's lines lie along one axis of the window: `lines` of them,
// `step` degrees apart from `from`; with a count, the last on `to` itself.
struct Lines {
  std::size_t lines;
  double from;
  double to;
  double step;
  bool last_on_bound;

  std::vector<double> at() const {
    std::vector<double> at(lines);
    for (std::size_t k = 0; k < lines; ++k) at[k] = from + static_cast<double>(k) * step;
    if (last_on_bound && lines > 1) at.back() = to;
    return at;
  }
};

Lines lines_of(Spacing spacing, float first, float last, const char* axis) {
  const auto refuse = [axis](const char* problem) {
    throw std::invalid_argument(std::string("zolvek::Surface::sample: the ") + axis + problem);
  };
  Lines lines{spacing.lines(), first, last, 0.0, true};
  if (!spacing.by_step()) {
    if (lines.lines == 0) refuse(" lines are 0");
    if (lines.lines > 1) {
      lines.step = (lines.to - lines.from) / static_cast<double>(lines.lines - 1);
    }
    return lines;
  }
  lines.step = spacing.degrees();
  lines.last_on_bound = false;
  const double fit = std::floor((lines.to - lines.from) / lines.step);
  if (!(lines.step > 0.0) || !std::isfinite(lines.step) || !(fit < 1e15)) {
    refuse(" step is not a positive finite number of degrees that the window can hold");
  }
  lines.lines = static_cast<std::size_t>(fit) + 1;
  // The quotient's rounding can take one line past the last bound, or leave one out.
  const auto line = [&lines](std::size_t k) {
    return lines.from + static_cast<double>(k) * lines.step;
  };
  while (lines.lines > 1 && line(lines.lines - 1) > lines.to) --lines.lines;
  while (line(lines.lines) <= lines.to) ++lines.lines;
  return lines;
}

}  // namespace

GridError::GridError(int number, std::string message, std::string file)
    : number_(number),
      message_(std::move(message)),
      file_(std::move(file)),
      what_("severe (" + std::to_string(number_) + "): " + message_ + ", file " +
            records::escaped(file_)) {}

// The grid values, knots and coefficients of one surface, and the surface over them.
struct Surface::Model {
  std::vector<double> fgrid = std::vector<double>(NODES);
  std::vector<double> xknot = std::vector<double>(G.NX + grid::KX);
  std::vector<double> yknot = std::vector<double>(G.NY + grid::KY);
  std::vector<double> coef = std::vector<double>(NODES);
  spline::Surface surface{G.NX, G.NY, grid::KX, grid::KY, xknot, yknot, coef};
  Window window = window_of(G);

  Model() = default;
  Model(const Model&) = delete;  // the surface views this model's own vectors
  Model& operator=(const Model&) = delete;

  // The knots and coefficients on the grid values over the node axes, in
  // the load's run. The build gives up only for geometries other than the
  // tool's: its report is a GridError on `file`.
  void build(std::span<const double> xaxis, std::span<const double> yaxis, const std::string& file,
             const LoadRun& run) {
    try {
      spline::INTERPOL_2D(G.NX, G.NY, grid::KX, grid::KY, xaxis, yaxis, fgrid, G.NX, xknot, yknot,
                          coef);
    } catch (const LoadEnded&) {
      throw GridError(0, run.reports(), file);
    }
  }

  // The program's value at a point inside the window: x the longitude.
  float inside(double lat, double lon, spline::SearchHint& hint) const {
    return static_cast<float>(surface(lon, lat, hint));
  }
};

Surface::Surface(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

Surface Surface::load(const std::filesystem::path& grid_file) {
  auto model = std::make_shared<Model>();
  std::vector<double> xaxis(G.NX), yaxis(G.NY);
  const LoadRun run;
  try {
    grid::load_grid(grid_file.string(), G.NX, G.NY, G.LAT0, G.LON0, G.STEP,
                    {model->fgrid, G.NX, xaxis, yaxis});
  } catch (const LoadEnded& ended) {
    const records::Ending& e = ended.ending;
    if (e.number != 0) throw GridError(e.number, e.message, e.file);
    throw GridError(0, e.line, records::absolute_path(grid_file.string()));
  }
  model->build(xaxis, yaxis, records::absolute_path(grid_file.string()), run);
  return Surface(std::move(model));
}

Surface Surface::from_values(std::span<const double> values) {
  if (values.size() != NODES) {
    throw std::invalid_argument("zolvek::Surface::from_values: " + std::to_string(NODES) +
                                " values expected (" + std::to_string(GRID_ROWS) + " rows of " +
                                std::to_string(GRID_COLUMNS) + "), not " +
                                std::to_string(values.size()));
  }
  auto model = std::make_shared<Model>();
  std::copy(values.begin(), values.end(), model->fgrid.begin());
  std::vector<double> xaxis(G.NX), yaxis(G.NY);
  grid::node_axes(G.NX, G.NY, G.LAT0, G.LON0, G.STEP, xaxis, yaxis);
  const LoadRun run;
  model->build(xaxis, yaxis, {}, run);
  return Surface(std::move(model));
}

std::optional<float> Surface::value(double lat, double lon) const {
  if (!model_->window.contains(lat, lon)) return std::nullopt;
  spline::SearchHint hint;
  return model_->inside(lat, lon, hint);
}

std::size_t Surface::values(std::span<const double> lat, std::span<const double> lon,
                            std::span<float> out) const {
  if (lat.size() != lon.size() || lat.size() != out.size()) {
    throw std::invalid_argument("zolvek::Surface::values: spans of different sizes");
  }
  // The points inside the window, gathered a chunk at a time for the
  // surface's batch evaluation; the others get their NaN at once.
  constexpr std::size_t CHUNK = 256;
  std::array<double, CHUNK> x, y, value;
  std::array<std::size_t, CHUNK> at;
  spline::SearchHint hint;
  std::size_t inside = 0;
  std::size_t held = 0;
  auto evaluate = [&] {
    model_->surface.values(std::span(x).first(held), std::span(y).first(held),
                           std::span(value).first(held), hint);
    for (std::size_t n = 0; n < held; ++n) out[at[n]] = static_cast<float>(value[n]);
    inside += held;
    held = 0;
  };
  for (std::size_t k = 0; k < lat.size(); ++k) {
    if (!model_->window.contains(lat[k], lon[k])) {
      out[k] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    x[held] = lon[k];
    y[held] = lat[k];
    at[held] = k;
    if (++held == CHUNK) evaluate();
  }
  evaluate();
  return inside;
}

Lattice Surface::sample(Spacing rows, Spacing columns) const {
  const Window& w = model_->window;
  const Lines lat = lines_of(rows, w.lat_min, w.lat_max, "latitude");
  const Lines lon = lines_of(columns, w.lon_min, w.lon_max, "longitude");
  if (lat.lines > std::vector<float>().max_size() / lon.lines) {
    throw std::invalid_argument("zolvek::Surface::sample: a lattice of too many nodes");
  }
  Lattice lattice{lat.at(), lon.at(), {}};
  const std::size_t width = lon.lines;
  lattice.values.resize(lattice.lat.size() * width);
  // Row by row through values(), the batch path, on one latitude repeated.
  std::vector<double> lat_row(width);
  for (std::size_t row = 0; row < lattice.lat.size(); ++row) {
    std::fill(lat_row.begin(), lat_row.end(), lattice.lat[row]);
    values(lat_row, lattice.lon, std::span(lattice.values).subspan(row * width, width));
  }
  return lattice;
}

const Window& Surface::window() const {
  return model_->window;
}

std::span<const double> Surface::grid() const {
  return model_->fgrid;
}

}  // namespace zolvek
