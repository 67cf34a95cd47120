// Axes and grids shared by the spline tests.
#pragma once

#include <random>
#include <vector>

#include "spline/spline.h"

namespace zolvek::spline::test_support {

inline constexpr double STEP = static_cast<double>(0.025f);  // the tool's node spacing

// origin + (i - 1) STEP for i = 1..count, as the tool builds its node axes.
inline std::vector<double> tool_axis(double origin, int count) {
  std::vector<double> axis(count);
  for (int i = 0; i < count; ++i) axis[i] = origin + i * STEP;
  return axis;
}

// Strictly increasing abscissae with irregular spacing.
inline std::vector<double> irregular_axis(double origin, int count, std::mt19937_64& random) {
  std::uniform_real_distribution<double> spacing(0.2, 1.8);
  std::vector<double> axis(count);
  axis[0] = origin;
  for (int i = 1; i < count; ++i) axis[i] = axis[i - 1] + spacing(random);
  return axis;
}

// nx x ny values in [-1, 1], leading dimension ld.
inline std::vector<double> random_grid(int nx, int ny, int ld, std::mt19937_64& random) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> grid(static_cast<std::size_t>(ld) * ny);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) grid[i + static_cast<std::size_t>(ld) * j] = value(random);
  }
  return grid;
}

// A surface fitted on the knot rule's sequences, and its values.
struct Model {
  std::vector<double> x, y;  // abscissae
  int kx, ky;
  std::vector<double> xknot, yknot, coef;

  Model(std::vector<double> x_data, std::vector<double> y_data, const std::vector<double>& f,
        int ld, int kx_order, int ky_order)
      : x(std::move(x_data)),
        y(std::move(y_data)),
        kx(kx_order),
        ky(ky_order),
        xknot(x.size() + kx),
        yknot(y.size() + ky),
        coef(x.size() * y.size()) {
    DBSNAK(nx(), x, kx, xknot);
    DBSNAK(ny(), y, ky, yknot);
    DBS2IN(nx(), x, ny(), y, f, ld, kx, ky, xknot, yknot, coef);
  }
  int nx() const { return static_cast<int>(x.size()); }
  int ny() const { return static_cast<int>(y.size()); }
  double operator()(double X, double Y) const {
    return DBS2VL(X, Y, kx, ky, xknot, yknot, nx(), ny(), coef);
  }
};

}  // namespace zolvek::spline::test_support
