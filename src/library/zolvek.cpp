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

#include "calculator/geodesy.h"
#include "grid/grid.h"
#include "loading/loading.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "spline/model.h"
#include "spline/reports.h"
#include "spline/surface.h"
#include "spline/window_values.h"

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

// One surface's model (its grid, knots and coefficients), its window, the
// window of the points it answers (a global model's takes every longitude)
// and the surface over them.
struct Surface::Model {
  spline::Model model;
  spline::Surface surface{model};
  Window window = model.grid->window();
  Window answered = model.window();

  explicit Model(spline::Model built) : model(std::move(built)) {}
  Model(const Model&) = delete;  // the surface views this model's own storage
  Model& operator=(const Model&) = delete;
};

namespace {

// The model of `build` in a run of its own: a failure of the grid's reading
// is a GridError of its own, a build that gives up (only for grids with
// values near the limits of the double range) one with its reports, both on
// `file`. Loads on any number of threads run at once.
template <typename Build>
spline::Model model_of(Build build, const std::string& file) {
  const LoadRun run;
  try {
    return build();
  } catch (const LoadEnded& ended) {
    const records::Ending& e = ended.ending;
    if (e.number != 0) throw GridError(e.number, e.message, e.file);
    throw GridError(0, run.reports().empty() ? e.line : run.reports(), file);
  }
}

}  // namespace

Surface::Surface(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

Surface Surface::load(const std::filesystem::path& grid_file) {
  const std::string file = grid_file.string();
  return Surface(std::make_shared<Model>(
      model_of([&] { return spline::load_model(file); }, records::absolute_path(file))));
}

Surface Surface::from_values(std::span<const double> values) {
  if (values.size() != NODES) {
    throw std::invalid_argument("zolvek::Surface::from_values: " + std::to_string(NODES) +
                                " values expected (" + std::to_string(GRID_ROWS) + " rows of " +
                                std::to_string(GRID_COLUMNS) + "), not " +
                                std::to_string(values.size()));
  }
  auto grid = std::make_shared<grid::Grid>(grid::grid_of(G));
  std::copy(values.begin(), values.end(), grid->FGRID.data());
  return Surface(std::make_shared<Model>(
      model_of([&] { return spline::INTERPOL_2D(std::move(grid), grid::KX, grid::KY); }, {})));
}

namespace {

grid::Geometry grid_geometry(const Geometry& g) {
  const auto count = [](std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      throw std::invalid_argument("zolvek: a geometry of more than 2^31 - 1 nodes on an axis");
    }
    return static_cast<int>(n);
  };
  return {count(g.columns), count(g.rows), g.lat0, g.lon0, g.dlon, g.dlat};
}

loading::Orders loading_orders(const Orders& orders) {
  const auto valid = [](int k) {
    return k >= loading::LOWEST_ORDER && k <= loading::HIGHEST_ORDER;
  };
  if (!valid(orders.longitude) || !valid(orders.latitude)) {
    throw std::invalid_argument(
        "zolvek: orders must be from " + std::to_string(loading::LOWEST_ORDER) + " to " +
        std::to_string(loading::HIGHEST_ORDER) + ", not " + std::to_string(orders.longitude) + "," +
        std::to_string(orders.latitude));
  }
  return {orders.longitude, orders.latitude};
}

}  // namespace

Surface Surface::load(const std::filesystem::path& grid_file, const LoadOptions& options) {
  loading::Source source;
  source.file = grid_file.string();
  source.band = options.band;
  source.orders = loading_orders(options.orders);
  if (options.geometry) source.geometry = grid_geometry(*options.geometry);
  return Surface(std::make_shared<Model>(
      model_of([&] { return loading::load(source).model; }, records::absolute_path(source.file))));
}

Surface Surface::from_values(std::span<const double> values, const Geometry& geometry,
                             Orders orders) {
  const loading::Orders k = loading_orders(orders);
  const grid::Geometry g = grid_geometry(geometry);
  const auto spacing = [](double step) { return step > 0.0 && std::isfinite(step); };
  if (!spacing(g.XSTEP) || !spacing(g.YSTEP)) {
    throw std::invalid_argument(
        "zolvek::Surface::from_values: spacings must be positive and finite");
  }
  if (g.NX < k.KX || g.NY < k.KY) {
    throw std::invalid_argument(
        "zolvek::Surface::from_values: fewer nodes than the orders on an axis");
  }
  if (values.size() != g.nodes()) {
    throw std::invalid_argument("zolvek::Surface::from_values: " + std::to_string(g.nodes()) +
                                " values expected, not " + std::to_string(values.size()));
  }
  if (std::any_of(values.begin(), values.end(), [](double v) { return std::isinf(v); })) {
    throw std::invalid_argument("zolvek::Surface::from_values: an infinite value");
  }
  // A NaN value is a hole; a grid around the whole circle is a global model.
  auto grid = std::make_shared<grid::Grid>(
      grid::grid_of(g, std::vector<double>(values.begin(), values.end()), grid::circle_columns(g)));
  return Surface(std::make_shared<Model>(
      model_of([&] { return spline::INTERPOL_2D(std::move(grid), k.KX, k.KY); }, {})));
}

Geometry Surface::geometry() const {
  const grid::Geometry& g = model_->model.grid->geometry;
  return {g.columns(), g.rows(), g.LAT0, g.LON0, g.YSTEP, g.XSTEP};
}

Orders Surface::orders() const {
  return {model_->model.KX, model_->model.KY};
}

std::optional<float> Surface::value(double lat, double lon) const {
  if (!model_->answered.contains(lat, lon)) return std::nullopt;
  float out = 0.0f;
  values({&lat, 1}, {&lon, 1}, {&out, 1});
  if (std::isnan(out)) return std::nullopt;  // a hole within the support
  return out;
}

std::size_t Surface::values(std::span<const double> lat, std::span<const double> lon,
                            std::span<float> out) const {
  if (lat.size() != lon.size() || lat.size() != out.size()) {
    throw std::invalid_argument("zolvek::Surface::values: spans of different sizes");
  }
  spline::SearchHint hint;
  return spline::window_values(model_->surface, model_->answered, spline::NaNCoordinate::Outside,
                               lat, lon, out, std::numeric_limits<float>::quiet_NaN(), hint);
}

std::optional<Gradient> Surface::gradient(double lat, double lon) const {
  if (!model_->answered.contains(lat, lon)) return std::nullopt;
  Gradient g;
  gradients({&lat, 1}, {&lon, 1}, {&g.dlat, 1}, {&g.dlon, 1});
  if (std::isnan(g.dlat) || std::isnan(g.dlon)) return std::nullopt;  // a hole within the support
  return g;
}

std::size_t Surface::gradients(std::span<const double> lat, std::span<const double> lon,
                               std::span<double> dlat, std::span<double> dlon) const {
  const std::size_t n = lat.size();
  if (lon.size() != n || dlat.size() != n || dlon.size() != n) {
    throw std::invalid_argument("zolvek::Surface::gradients: spans of different sizes");
  }
  constexpr float OUTSIDE = std::numeric_limits<float>::quiet_NaN();
  std::array<float, spline::WINDOW_BATCH> values;
  spline::SearchHint hint;
  std::size_t inside = 0;
  for (std::size_t done = 0; done < n; done += values.size()) {
    const std::size_t k = std::min(values.size(), n - done);
    inside += spline::window_values_and_gradients(
        model_->surface, model_->answered, spline::NaNCoordinate::Outside, lat.subspan(done, k),
        lon.subspan(done, k), std::span(values).first(k), dlat.subspan(done, k),
        dlon.subspan(done, k), OUTSIDE, hint);
  }
  return inside;
}

std::optional<Deflection> Surface::deflection(double lat, double lon) const {
  const std::optional<Gradient> g = gradient(lat, lon);
  if (!g) return std::nullopt;
  const calculator::Deflection d = calculator::deflection(lat, g->dlat, g->dlon);
  return Deflection{d.xi, d.eta};
}

std::size_t Surface::deflections(std::span<const double> lat, std::span<const double> lon,
                                 std::span<double> xi, std::span<double> eta) const {
  if (lon.size() != lat.size() || xi.size() != lat.size() || eta.size() != lat.size()) {
    throw std::invalid_argument("zolvek::Surface::deflections: spans of different sizes");
  }
  // The gradients in place, then each turned into its deflection (NaN stays NaN).
  const std::size_t inside = gradients(lat, lon, xi, eta);
  for (std::size_t k = 0; k < lat.size(); ++k) {
    const calculator::Deflection d = calculator::deflection(lat[k], xi[k], eta[k]);
    xi[k] = d.xi;
    eta[k] = d.eta;
  }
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
  return model_->model.grid->FGRID;
}

}  // namespace zolvek
