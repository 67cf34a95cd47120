// The not-a-knot knot rule.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "spline/messages.h"
#include "spline/spline.h"

namespace zolvek::spline {
namespace {

// How far the knot beyond the last abscissa lies from it: 100 times the
// relative spacing of doubles.
constexpr double BEYOND = 100.0 * std::numeric_limits<double>::epsilon();

// Ascending order in which a NaN sorts after every number, so that the sort
// always has a strict weak ordering to work with.
bool before(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// The knot just beyond the last abscissa: it falls strictly inside the last interval.
double right_end(double last) {
  if (last > 0) return last * (1.0 + BEYOND);
  if (last < 0) return last * (1.0 - BEYOND);
  return BEYOND;
}

// Abscissae that are not ascending: sorts them, keeping their positions in
// XDATA so that a duplicate can be named. Returns false after reporting one.
bool sort_abscissae(std::span<const double> data, std::vector<double>& sorted, Reports& reports) {
  const int n = static_cast<int>(data.size());
  std::vector<int> position;
  try {
    sorted.resize(data.size());
    position.resize(data.size());
  } catch (const std::bad_alloc&) {
    reports.raise(messages::NAK_STORAGE, {{"I1", integer_field(n)}});
    return false;
  }
  std::iota(position.begin(), position.end(), 0);
  std::sort(position.begin(), position.end(), [&](int a, int b) {
    return before(data[a], data[b]) || (!before(data[b], data[a]) && a < b);
  });
  for (int i = 0; i < n; ++i) sorted[i] = data[position[i]];
  for (int i = 0; i + 1 < n; ++i) {
    if (sorted[i] == sorted[i + 1]) {
      reports.raise(messages::NAK_DUPLICATE_SORTED, {{"I1", integer_field(position[i] + 1)},
                                                     {"I2", integer_field(position[i + 1] + 1)},
                                                     {"D1", double_field(sorted[i])}});
      return false;
    }
  }
  return true;
}

}  // namespace

void DBSNAK(int NDATA, std::span<const double> XDATA, int KORDER, std::span<double> XKNOT) {
  Reports reports("DBSNAK");
  if (KORDER <= 1) reports.raise(messages::NAK_ORDER, {{"I1", integer_field(KORDER)}});
  if (NDATA < KORDER) {
    reports.raise(messages::NAK_COUNT,
                  {{"I1", integer_field(NDATA)}, {"I2", integer_field(KORDER)}});
  }
  reports.end_if_terminal();

  const int n = NDATA;
  const int k = KORDER;
  std::span<const double> x = XDATA.first(static_cast<std::size_t>(n));
  std::vector<double> sorted;
  int i = 0;
  while (i + 1 < n && x[i] < x[i + 1]) ++i;
  if (i + 1 < n) {
    if (x[i] == x[i + 1]) {
      reports.raise(
          messages::NAK_DUPLICATE,
          {{"I1", integer_field(i + 1)}, {"I2", integer_field(i + 2)}, {"D1", double_field(x[i])}});
    } else if (sort_abscissae(x, sorted, reports)) {
      x = sorted;
    }
    reports.give_up_if_failed();
  }

  const double e = right_end(x[n - 1]);
  std::fill_n(XKNOT.begin(), k, x[0]);
  std::fill_n(XKNOT.begin() + n, k, e);
  for (int j = 1; j <= n - k; ++j) {
    // Counted from 1: knots(k + j) is x(j + k/2) for even k, else the midpoint
    // of x(j + (k - 1)/2) and x(j + (k + 1)/2).
    if (k % 2 == 0) {
      XKNOT[k + j - 1] = x[j + k / 2 - 1];
    } else {
      XKNOT[k + j - 1] = (x[j + (k - 1) / 2 - 1] + x[j + (k + 1) / 2 - 1]) * 0.5;
    }
  }
  reports.finish();
}

}  // namespace zolvek::spline
