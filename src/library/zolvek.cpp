// The library's face over the grid loader, the model build and the spline
// surface, on storage that each loaded surface owns.
#include "zolvek/zolvek.h"

#include <array>
#include <cstddef>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "records/failure.h"
#include "spline/reports.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "tool/tool.h"

namespace zolvek {
namespace {

constexpr grid::Geometry G = grid::TOOL;
constexpr std::size_t NODES = static_cast<std::size_t>(G.NX) * static_cast<std::size_t>(G.NY);

// The records layer's units and end handler belong to the whole process:
// one load at a time.
std::mutex load_mutex;

// A load's end of the run, carried out of the records layer.
struct LoadEnded {
  records::Ending ending;
};

[[noreturn]] void throw_load_ended(const records::Ending& ending) {
  throw LoadEnded{ending};
}

// The lines of the numerical reports of the load under way (guarded by load_mutex).
std::string load_reports;

void keep_report_line(std::string_view line) {
  if (!line.empty()) load_reports.append(load_reports.empty() ? "" : " ").append(line);
}

// While a load runs, an end of the run throws and the numerical reports are
// kept off the console; the former handler and sink are back afterwards.
class LoadGuard {
 public:
  LoadGuard()
      : former_end_(records::set_end_handler(throw_load_ended)),
        former_sink_(spline::set_report_sink(keep_report_line)) {
    load_reports.clear();
  }
  ~LoadGuard() {
    spline::set_report_sink(former_sink_);
    records::set_end_handler(former_end_);
  }
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;

 private:
  records::EndHandler former_end_;
  spline::ReportSink former_sink_;
};

Window window_of(const grid::Geometry& g) {
  const grid::Window w = grid::window(g);
  return {w.LATMIN, w.LATMAX, w.LONMIN, w.LONMAX};
}

}  // namespace

GridError::GridError(int number, std::string message, std::string file)
    : number_(number),
      message_(std::move(message)),
      file_(std::move(file)),
      what_("severe (" + std::to_string(number_) + "): " + message_ + ", file " + file_) {}

// The knots and coefficients of one surface, and the surface over them.
struct Surface::Model {
  std::vector<double> xknot = std::vector<double>(G.NX + tool::KX);
  std::vector<double> yknot = std::vector<double>(G.NY + tool::KY);
  std::vector<double> coef = std::vector<double>(NODES);
  spline::Surface surface{G.NX, G.NY, tool::KX, tool::KY, xknot, yknot, coef};
  Window window = window_of(G);

  Model() = default;
  Model(const Model&) = delete;  // the surface views this model's own vectors
  Model& operator=(const Model&) = delete;

  // The program's value at a point inside the window: x the longitude.
  float inside(double lat, double lon, spline::SearchHint& hint) const {
    return static_cast<float>(surface(lon, lat, hint));
  }
};

Surface::Surface(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

Surface Surface::load(const std::filesystem::path& grid_file) {
  auto model = std::make_shared<Model>();
  std::vector<double> fgrid(NODES), xaxis(G.NX), yaxis(G.NY);
  const std::lock_guard lock(load_mutex);
  const LoadGuard guard;
  try {
    grid::load_grid(grid_file.string(), G.NX, G.NY, G.LAT0, G.LON0, G.STEP,
                    {fgrid, G.NX, xaxis, yaxis});
    spline::INTERPOL_2D(G.NX, G.NY, tool::KX, tool::KY, xaxis, yaxis, fgrid, G.NX, model->xknot,
                        model->yknot, model->coef);
  } catch (const LoadEnded& ended) {
    const records::Ending& e = ended.ending;
    if (e.number != 0) throw GridError(e.number, e.message, e.file);
    // The model build gave up (not for the tool's geometry): its report.
    throw GridError(0, load_reports, records::absolute_path(grid_file.string()));
  }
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

const Window& Surface::window() const {
  return model_->window;
}

}  // namespace zolvek
