// Global models end to end, timed by the wall clock (noisy on a shared
// machine: run it when it is quiet, and more than once).
//
//   model_speed egm96 [FILE]      EGM96 15' read, fitted and ready (median
//                                 of 15), then 1 million random global
//                                 queries on one thread and on every core
//   model_speed arcminute [FILE]  a synthetic 1' global grid (21,601 x 10,801
//                                 nodes) made, fitted and answering, the
//                                 process's peak memory against its
//                                 coefficient array, and its query rates
//                                 beside EGM96's on the same queries
//   model_speed seam [FILE]       EGM96's seam with and without the padding
//   model_speed points FILE KX KY the values at the "lat lon" lines of
//                                 standard input, one a line (for
//                                 bench/models/scipy_egm96.py)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "grid/raster.h"
#include "spline/model.h"
#include "spline/surface.h"
#include "spline/window_values.h"

namespace {

using namespace zolvek;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int cores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

spline::Model fitted(const std::string& file, int kx, int ky, int threads) {
  return spline::INTERPOL_2D(std::make_shared<grid::Grid>(grid::grid_of(models::read_model(file))),
                             kx, ky, threads);
}

struct Queries {
  std::vector<double> lat, lon;
};

Queries random_queries(std::size_t n) {
  std::mt19937_64 random(2027);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0);
  Queries q{std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    q.lat[i] = lat(random);
    q.lon[i] = lon(random);
  }
  return q;
}

// Seconds for the queries on `threads` threads, each its own share through
// the window batch.
double answer(const spline::Model& m, const Queries& q, int threads, std::vector<float>& out) {
  const spline::Surface s(m);
  const grid::Window w = m.window();
  out.assign(q.lat.size(), 0.0f);
  const auto start = Clock::now();
  std::vector<std::jthread> workers;
  const std::size_t share = (q.lat.size() + threads - 1) / threads;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::size_t first = std::min(q.lat.size(), share * t);
      const std::size_t n = std::min(share, q.lat.size() - first);
      spline::SearchHint hint;
      spline::window_values(s, w, spline::NaNCoordinate::Outside,
                            std::span(q.lat).subspan(first, n), std::span(q.lon).subspan(first, n),
                            std::span(out).subspan(first, n), NAN, hint);
    });
  }
  workers.clear();
  return seconds_since(start);
}

double peak_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

struct Rates {
  double all = 0, one = 0;  // queries a second on every core and on one
};

// The queries on every core and on one, best of 5 rounds each.
Rates report_queries(const spline::Model& m, const Queries& q) {
  std::vector<float> out;
  double best_all = 1e9, best_one = 1e9;
  for (int round = 0; round < 5; ++round) {
    best_all = std::min(best_all, answer(m, q, cores(), out));
    best_one = std::min(best_one, answer(m, q, 1, out));
  }
  const double n = static_cast<double>(q.lat.size());
  std::printf(
      "%zu random global queries: %.2f ms on %d threads (%.0f M/s), %.1f ms on one "
      "(%.1f M/s), best of 5\n",
      q.lat.size(), 1e3 * best_all, cores(), n / best_all / 1e6, 1e3 * best_one,
      n / best_one / 1e6);
  return {n / best_all, n / best_one};
}

int egm96(const std::string& file) {
  std::vector<double> all, one;
  for (int round = 0; round < 15; ++round) {
    auto start = Clock::now();
    spline::Model m = fitted(file, 3, 3, cores());
    all.push_back(seconds_since(start));
    start = Clock::now();
    m = fitted(file, 3, 3, 1);
    one.push_back(seconds_since(start));
  }
  std::sort(all.begin(), all.end());
  std::sort(one.begin(), one.end());
  std::printf(
      "EGM96 15': read, fitted and ready in %.1f ms on %d threads, %.1f ms on one "
      "(medians of 15)\n",
      1e3 * all[7], cores(), 1e3 * one[7]);
  const spline::Model m = fitted(file, 3, 3, cores());
  const Queries q = random_queries(1'000'000);
  report_queries(m, q);
  return 0;
}

int arcminute(const std::string& egm96_file) {
  const int columns = 21'601, rows = 10'801;
  const grid::Geometry g{columns, rows, -90.0, -180.0, 1.0 / 60, 1.0 / 60};
  const auto start = Clock::now();
  std::vector<double> values(g.nodes());
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < cores(); ++t) {
      workers.emplace_back([&, t] {
        for (int j = t; j < rows; j += cores()) {
          const double lat = (-90.0 + j / 60.0) * M_PI / 180;
          for (int i = 0; i < columns; ++i) {
            const double lon = (-180.0 + (i % (columns - 1)) / 60.0) * M_PI / 180;
            values[i + std::size_t(columns) * j] =
                30 * std::cos(2 * lat) * std::sin(3 * lon) + 5 * std::sin(40 * lat + 17 * lon);
          }
        }
      });
    }
  }
  const double made = seconds_since(start);
  const auto grid = std::make_shared<grid::Grid>(grid::grid_of(g, std::move(values), columns - 1));
  const spline::Model m = spline::INTERPOL_2D(grid, 3, 3, cores());
  const double fit = seconds_since(start) - made;
  const Queries q = random_queries(1'000'000);
  std::vector<float> out;
  const double queries = answer(m, q, cores(), out);
  const double coefficients = 8.0 * static_cast<double>(m.XYCOEF.size());
  std::printf(
      "1' global grid (%d x %d): made in %.2f s, fitted in %.2f s, 1e6 queries in %.1f ms "
      "(%.0f M/s), on %d threads: %.2f s in all\n",
      columns, rows, made, fit, 1e3 * queries, 1.0 / queries, cores(), made + fit + queries);
  const Rates fine = report_queries(m, q);  // the same queries as egm96's, reported as there
  std::printf("peak memory %.2f GB = %.2f x the coefficient array (%.2f GB)\n", peak_bytes() / 1e9,
              peak_bytes() / coefficients, coefficients / 1e9);
  if (!std::filesystem::exists(egm96_file)) {
    std::printf("no %s: the rates beside EGM96's left out\n", egm96_file.c_str());
  } else {
    std::printf("the same queries on EGM96 15':\n");
    const Rates coarse = report_queries(fitted(egm96_file, 3, 3, cores()), q);
    std::printf("1' rate / EGM96 rate: %.2f on %d threads, %.2f on one (target 0.5)\n",
                fine.all / coarse.all, cores(), fine.one / coarse.one);
  }
  return 0;
}

// The seam of EGM96: value and first derivative along longitude just west
// and just east of 180 E, largest over every row, for the global model
// (padded) and for a strip of the same nodes with the first column repeated
// at 180 E (the spline's own ends at the seam).
int seam(const std::string& file) {
  models::Raster raster = models::read_model(file);
  const models::Geometry& r = raster.geometry;
  std::vector<double> strip(std::size_t(r.columns + 1) * r.rows);
  for (int j = 0; j < r.rows; ++j) {
    for (int i = 0; i <= r.columns; ++i)
      strip[i + std::size_t(r.columns + 1) * j] = raster.value(i % r.columns, j);
  }
  const grid::Geometry g{r.columns + 1, r.rows, r.lat0, r.lon0, r.dlon, r.dlat};
  const auto strip_grid = std::make_shared<grid::Grid>(grid::grid_of(g, std::move(strip), 0));
  const auto global_grid = std::make_shared<grid::Grid>(grid::grid_of(std::move(raster)));
  // The strip: just west of the seam a longitude is evaluated near 180 E,
  // just east of it near -180 E: the value at each end, and the derivative
  // from each side (second-order one-sided differences, step d).
  const double d = 1e-4;
  const auto west_side = [d](const spline::Surface& s, double lat, double& value) {
    value = s(180.0, lat);
    return (3 * value - 4 * s(180.0 - d, lat) + s(180.0 - 2 * d, lat)) / (2 * d);
  };
  const auto east_side = [d](const spline::Surface& s, double lat, double& value) {
    value = s(-180.0, lat);
    return (-3 * value + 4 * s(-180.0 + d, lat) - s(-180.0 + 2 * d, lat)) / (2 * d);
  };
  for (const int k : {3, 4, 5, 6, 8, 10}) {
    const spline::Model global = spline::INTERPOL_2D(global_grid, k, k, cores());
    const spline::Model plain = spline::INTERPOL_2D(strip_grid, k, k, cores());
    // The global model's spline as it is, without the reduction.
    const spline::Surface gs(global.NX(), global.NY(), k, k, global.XKNOT, global.YKNOT,
                             global.XYCOEF);
    const spline::Surface ps(plain);
    double gv = 0, gd = 0, pv = 0, pd = 0;
    for (int j = 0; j < g.NY; ++j) {
      const double lat = g.LAT0 + j * g.YSTEP;
      // The padded spline repeats itself 360 degrees on, near the seam: its
      // value and central differences at x and at x + 360.
      for (double x = -180.5; x <= -179.5; x += 0.0625) {
        gv = std::max(gv, std::fabs(gs(x, lat) - gs(x + 360, lat)));
        const double dx = (gs(x + d, lat) - gs(x - d, lat)) / (2 * d);
        const double dx360 = (gs(x + 360 + d, lat) - gs(x + 360 - d, lat)) / (2 * d);
        gd = std::max(gd, std::fabs(dx - dx360));
      }
      double a, b;
      const double da = west_side(ps, lat, a), db = east_side(ps, lat, b);
      pv = std::max(pv, std::fabs(a - b));
      pd = std::max(pd, std::fabs(da - db));
    }
    std::printf(
        "order %2d: padded %d columns: value %.2g m, derivative %.2g m/deg; unpadded strip: "
        "value %.2g m, derivative %.2g m/deg\n",
        k, global.PADDING, gv, gd, pv, pd);
  }
  return 0;
}

int points(const std::string& file, int kx, int ky) {
  const spline::Model m = fitted(file, kx, ky, 0);
  const spline::Surface s(m);
  double lat, lon;
  while (std::cin >> lat >> lon) std::printf("%.17g\n", s(lon, lat));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string egm96_file = "/usr/share/proj/egm96_15.gtx";
  if (mode == "egm96") return egm96(argc > 2 ? argv[2] : egm96_file);
  if (mode == "arcminute") return arcminute(argc > 2 ? argv[2] : egm96_file);
  if (mode == "seam") return seam(argc > 2 ? argv[2] : egm96_file);
  if (mode == "points" && argc == 5) return points(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  std::fprintf(
      stderr,
      "usage: model_speed egm96 [FILE] | arcminute [FILE] | seam [FILE] | points FILE KX KY\n");
  return 2;
}
