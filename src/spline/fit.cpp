// Tensor-product spline interpolation on a grid: one banded collocation
// system per direction, solved for every grid line with iterative refinement.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "spline/banded.h"
#include "spline/bspline.h"
#include "spline/fit.h"
#include "spline/messages.h"
#include "spline/parallel_blocks.h"
#include "spline/refinement.h"
#include "spline/spline.h"
#include "storage/pages.h"

namespace zolvek::spline {
namespace {

using refinement::EPSILON;
constexpr double INFINITE = std::numeric_limits<double>::infinity();

std::size_t size(long long count) {
  return static_cast<std::size_t>(count);
}

// The larger of two numbers, never a NaN `value` (NaN is watched for apart).
inline double larger(double so_far, double value) {
  return value > so_far ? value : so_far;
}

template <typename T>
std::unique_ptr<T[]> storage(std::size_t count) {
  return std::make_unique_for_overwrite<T[]>(count);
}

// One direction of the fit.
struct Direction {
  std::string_view name;        // "X" or "Y"
  std::string_view order_name;  // "KXORD" or "KYORD"
  int n;                        // data
  const double* data;
  int k;  // order
  const double* knots;
};

// The factored collocation system of one direction, shared by every block
// of its right-hand sides: the collocation matrix (k values a row, its first
// column of each row), its LU factors in band storage, the pivots and the
// matrix's maximum norm.
struct Factors {
  Factors(int n, int k)
      : values(storage<double>(size(static_cast<long long>(n) * k))),
        first(storage<int>(size(n))),
        factors(storage<double>(size(static_cast<long long>(n) * (3LL * k - 2)))),
        pivots(storage<int>(size(n))),
        condition_work(storage<double>(size(3LL * n))),
        condition_iwork(storage<int>(size(n))),
        distances(storage<double>(2 * size(k))) {}
  std::unique_ptr<double[]> values;
  std::unique_ptr<int[]> first;
  std::unique_ptr<double[]> factors;
  std::unique_ptr<int[]> pivots;
  std::unique_ptr<double[]> condition_work;
  std::unique_ptr<int[]> condition_iwork;
  std::unique_ptr<double[]> distances;  // knot distances of the Cox-de Boor recursion
  double norm = 0.0;                    // of the collocation matrix, in the maximum norm
};

// Working storage of one worker for blocks of up to m right-hand sides,
// `elements` values in all.
struct BlockWork {
  BlockWork(long long elements, int m, bool made_rows)
      : rows(storage<double>(made_rows ? size(elements) : 0)),
        x(storage<double>(size(elements))),
        residual(storage<double>(size(elements))),
        error(storage<double>(size(m))),
        last_error(storage<double>(size(m))),
        rhs_norm(storage<double>(size(m))),
        residual_norm(storage<double>(size(m))),
        solution_norm(storage<double>(size(m))),
        not_finite(storage<double>(size(m))),
        active(storage<int>(size(m))) {
    zolvek::storage::provide_pages(std::span(x.get(), size(elements)));  // filled at once
  }
  std::unique_ptr<double[]> rows;        // right-hand sides made for the block
  std::unique_ptr<double[]> x;           // the block's solutions, interleaved
  std::unique_ptr<double[]> residual;    // residuals of the right-hand sides being refined
  std::unique_ptr<double[]> error;       // backward error of each right-hand side being refined
  std::unique_ptr<double[]> last_error;  // and before its last correction
  // Largest magnitudes in each right-hand side, residual and solution; NaN
  // where a residual was not finite.
  std::unique_ptr<double[]> rhs_norm;
  std::unique_ptr<double[]> residual_norm;
  std::unique_ptr<double[]> solution_norm;
  std::unique_ptr<double[]> not_finite;
  std::unique_ptr<int[]> active;  // the right-hand sides being refined
};

// Right-hand sides a block takes: as many as keep its arrays near 1 MiB, at
// least 8, and few enough that every worker gets several blocks.
int block_of(int n, int count, int threads) {
  constexpr long long BLOCK_DOUBLES = 1 << 17;
  long long m = std::clamp<long long>(BLOCK_DOUBLES / std::max(n, 1), 8, 1024);
  if (threads > 1) m = std::min<long long>(m, std::max(8LL, count / (4LL * threads)));
  return static_cast<int>(std::clamp<long long>(m, 1, std::max(count, 1)));
}

// ---- Tests ----

// The first i with data(i) >= data(i + 1) (or a NaN), as a FATAL report.
void test_increasing(const Message& message, const double* data, int n, Reports& reports) {
  for (int i = 0; i + 1 < n; ++i) {
    if (!(data[i] < data[i + 1])) {
      reports.raise(message, {{"I1", integer_field(i + 1)},
                              {"D1", double_field(data[i])},
                              {"I2", integer_field(i + 2)},
                              {"D2", double_field(data[i + 1])}});
      return;
    }
  }
}

// Multiplicity and order of the knots, then the Schoenberg-Whitney
// conditions; the first problem found is raised as a FATAL report.
void test_knots(const Direction& d, Reports& reports) {
  const double* t = d.knots;
  const double* z = d.data;
  const int n = d.n;
  const int k = d.k;
  const Field L1{"L1", std::string(d.name)};
  const Field L2{"L2", std::string(d.order_name)};

  int run_start = 0;
  for (int i = 0; i + 1 < n + k; ++i) {
    if (t[i + 1] == t[i]) {
      if (i + 2 - run_start > k) {
        int run_end = i + 1;
        while (run_end + 1 < n + k && t[run_end + 1] == t[run_start]) ++run_end;
        reports.raise(messages::IN_MULTIPLICITY, {L1,
                                                  L2,
                                                  {"I1", integer_field(run_start + 1)},
                                                  {"I2", integer_field(run_end + 1)},
                                                  {"D1", double_field(t[run_start])},
                                                  {"I3", integer_field(k)}});
        return;
      }
      continue;
    }
    if (t[i + 1] < t[i]) {
      reports.raise(messages::IN_DECREASE, {L1,
                                            {"I1", integer_field(i + 1)},
                                            {"D1", double_field(t[i])},
                                            {"I2", integer_field(i + 2)},
                                            {"D2", double_field(t[i + 1])}});
      return;
    }
    run_start = i + 1;
  }

  auto violation = [&](const Message& message, int i, int upper) {
    reports.raise(message, {L1,
                            L2,
                            {"I1", integer_field(i + 1)},
                            {"I2", integer_field(upper + 1)},
                            {"R1", single_field(z[i])},
                            {"R2", single_field(t[i])},
                            {"R3", single_field(t[upper])}});
  };
  if (!(t[0] <= z[0] && z[0] < t[k])) return violation(messages::IN_FIRST_DATUM, 0, k);
  for (int i = 1; i + 1 < n; ++i) {
    if (!(t[i] < z[i] && z[i] < t[i + k])) return violation(messages::IN_INTERIOR_DATUM, i, i + k);
  }
  if (!(t[n - 1] < z[n - 1] && z[n - 1] <= t[n - 1 + k])) {
    violation(messages::IN_LAST_DATUM, n - 1, n - 1 + k);
  }
}

// ---- One direction ----

// The right-hand sides of one block: element l of right-hand side c at
// data[l step + c ld], with step 1 or ld 1.
struct RightHandSides {
  const double* data;
  std::ptrdiff_t ld;
  int m;  // their number
  std::ptrdiff_t step = 1;
};

// The banded collocation system of one direction. Solutions are
// interleaved: element l of solution c at x[c + m l].
class System {
 public:
  System(const Direction& d, Factors& f)
      : n_(d.n), k_(d.k), kl_(d.k - 1), ldab_(3 * d.k - 2), f_(f) {}

  // Fills the collocation matrix and factors it; false when it is singular
  // or its reciprocal condition number in the L1 norm is at most EPSILON.
  bool build(const Direction& d);
  // Solves A x = b for every right-hand side of a block and refines every
  // solution; false when the refinement of some solution did not succeed.
  // Each solution's arithmetic is its own: it does not depend on the other
  // right-hand sides of the block. Several threads may solve at once, each
  // with its own working storage.
  bool solve(const RightHandSides& b, double* x, BlockWork& w) const;

 private:
  // The residuals b - A x of the right-hand sides in `list` (all of them
  // when ALL), accumulated in extended precision, into r unless it is null
  // (interleaved by their place in the list), and their normwise backward
  // errors |b - A x| / (|A| |x| + |b|) in the maximum norm.
  // K is int, or std::integral_constant for the order that the tool uses,
  // whose inner loop is then unrolled.
  template <bool ALL, typename K>
  void residuals(K k, const RightHandSides& b, const double* x, const int* list, int count,
                 double* r, double* error, BlockWork& w) const;

  int n_;
  int k_;
  int kl_;  // sub- and super-diagonals
  int ldab_;
  Factors& f_;
};

// Row i of the collocation matrix holds the k B-splines that do not vanish
// at z(i), on interval `left`; its first column is left - k + 1.
template <typename Row>
void collocation_rows(int n, const double* z, int k, const double* t, Row&& row) {
  int left = k - 1;
  for (int i = 0; i < n; ++i) {
    left = std::max(left, i);
    const int last = std::min(i + k, n) - 1;
    while (left < last && z[i] >= t[left + 1]) ++left;
    row(i, left);
  }
}

bool System::build(const Direction& d) {
  const double* t = d.knots;
  double* values = f_.values.get();
  int* first = f_.first.get();
  double* left_distances = f_.distances.get();
  double* right_distances = left_distances + k_;
  collocation_rows(n_, d.data, k_, t, [&](int i, int left) {
    bspline::bspline_values(t, k_, left, d.data[i], values + static_cast<std::ptrdiff_t>(i) * k_,
                            left_distances, right_distances);
    first[i] = left - k_ + 1;
  });

  // Band storage with kl rows above for the fill-in of the pivoting: A(i, j)
  // in row 2 kl + i - j of column j.
  double* ab = f_.factors.get();
  std::fill_n(ab, static_cast<std::ptrdiff_t>(ldab_) * n_, 0.0);
  double* column_sum = f_.condition_work.get();
  std::fill_n(column_sum, n_, 0.0);
  for (int i = 0; i < n_; ++i) {
    for (int r = 0; r < k_; ++r) {
      const int j = first[i] + r;
      const double a = values[static_cast<std::ptrdiff_t>(i) * k_ + r];
      ab[2 * kl_ + i - j + static_cast<std::ptrdiff_t>(ldab_) * j] = a;
      column_sum[j] += std::fabs(a);
    }
  }
  double norm = 0.0;
  for (int j = 0; j < n_; ++j) norm = std::fmax(norm, column_sum[j]);
  f_.norm = 0.0;
  for (int i = 0; i < n_; ++i) {
    double row_sum = 0.0;
    for (int r = 0; r < k_; ++r)
      row_sum += std::fabs(values[static_cast<std::ptrdiff_t>(i) * k_ + r]);
    f_.norm = std::fmax(f_.norm, row_sum);
  }

  int info = 0;
  dgbtrf_(&n_, &n_, &kl_, &kl_, ab, &ldab_, f_.pivots.get(), &info);
  if (info != 0) return false;
  double rcond = 0.0;
  dgbcon_("1", &n_, &kl_, &kl_, ab, &ldab_, f_.pivots.get(), &norm, &rcond, f_.condition_work.get(),
          f_.condition_iwork.get(), &info, 1);
  return rcond > EPSILON;
}

template <bool ALL, typename K>
void System::residuals(K k, const RightHandSides& b, const double* x, const int* list, int count,
                       double* r, double* error, BlockWork& w) const {
  // Right-hand sides in groups whose rows of b and x stay in the cache.
  constexpr int GROUP = 16;
  const double* values = f_.values.get();
  const int* first = f_.first.get();
  double* residual_norm = w.residual_norm.get();
  double* solution_norm = w.solution_norm.get();
  double* not_finite = w.not_finite.get();
  const std::ptrdiff_t m = b.m;
  std::fill_n(residual_norm, count, 0.0);
  std::fill_n(solution_norm, count, 0.0);
  std::fill_n(not_finite, count, 0.0);
  double row[GROUP];
  for (int p0 = 0; p0 < count; p0 += GROUP) {
    const int width = std::min(GROUP, count - p0);
    const int* columns = list + p0;
    for (int l = 0; l < n_; ++l) {
      const double* a = values + static_cast<std::ptrdiff_t>(l) * k;
      const double* x_first = x + m * first[l];
      const double* b_l = b.data + b.step * l;
      for (int p = 0; p < width; ++p) {
        const int c = ALL ? p0 + p : columns[p];
        long double sum = b_l[b.ld * c];
        for (int q = 0; q < k; ++q) sum -= static_cast<long double>(a[q]) * x_first[c + m * q];
        row[p] = static_cast<double>(sum);
      }
      const double* x_l = x + m * l;
      for (int p = 0; p < width; ++p) {
        const int c = ALL ? p0 + p : columns[p];
        residual_norm[p0 + p] = larger(residual_norm[p0 + p], std::fabs(row[p]));
        solution_norm[p0 + p] = larger(solution_norm[p0 + p], std::fabs(x_l[c]));
        not_finite[p0 + p] += row[p] * 0.0;  // NaN from an infinite or NaN residual on
      }
      if (r != nullptr) std::copy_n(row, width, r + static_cast<std::ptrdiff_t>(count) * l + p0);
    }
  }
  // Normwise backward errors |r| / (|A| |x| + |b|) in the maximum norm.
  const double* rhs_norm = w.rhs_norm.get();
  for (int p = 0; p < count; ++p) {
    const int c = ALL ? p : list[p];
    const double scale = f_.norm * solution_norm[p] + rhs_norm[c];
    if (std::isnan(not_finite[p]) || std::isnan(scale)) {
      error[p] = INFINITE;
    } else {
      error[p] = residual_norm[p] == 0.0 ? 0.0 : residual_norm[p] / scale;
    }
  }
}

// x[c + m l] = b(c, l): where the right-hand sides lie side by side (ld 1)
// a row at a time, else in tiles that stay in the cache.
void interleave(const RightHandSides& b, int n, double* x) {
  const std::ptrdiff_t m = b.m;
  if (b.ld == 1) {
    for (int l = 0; l < n; ++l) std::copy_n(b.data + b.step * l, m, x + m * l);
    return;
  }
  constexpr int TILE = 16;
  for (int c0 = 0; c0 < b.m; c0 += TILE) {
    const int c1 = std::min(c0 + TILE, b.m);
    for (int l0 = 0; l0 < n; l0 += TILE) {
      const int l1 = std::min(l0 + TILE, n);
      for (int c = c0; c < c1; ++c) {
        const double* column = b.data + b.ld * c;  // step 1
        for (int l = l0; l < l1; ++l) x[c + m * l] = column[l];
      }
    }
  }
}

bool System::solve(const RightHandSides& b, double* x, BlockWork& w) const {
  const int* pivots = f_.pivots.get();
  const double* factors = f_.factors.get();
  const int m = b.m;
  interleave(b, n_, x);
  double* rhs_norm = w.rhs_norm.get();
  std::fill_n(rhs_norm, m, 0.0);
  for (int l = 0; l < n_; ++l) {
    const double* x_l = x + static_cast<std::ptrdiff_t>(m) * l;
    for (int c = 0; c < m; ++c) rhs_norm[c] = larger(rhs_norm[c], std::fabs(x_l[c]));
  }
  banded::solve(n_, kl_, factors, ldab_, pivots, m, x);
  auto residuals_with = [&](auto k, bool all, const int* list, int count, double* r,
                            double* error) {
    if (all) {
      residuals<true>(k, b, x, list, count, r, error, w);
    } else {
      residuals<false>(k, b, x, list, count, r, error, w);
    }
  };
  auto residuals_of = [&](bool all, const int* list, int count, double* r, double* error) {
    if (k_ == 3) {
      residuals_with(std::integral_constant<int, 3>{}, all, list, count, r, error);
    } else {
      residuals_with(k_, all, list, count, r, error);
    }
  };
  auto correct = [&](int count, double* r) {
    banded::solve(n_, kl_, factors, ldab_, pivots, count, r);
  };
  return refinement::refine(n_, m, x, residuals_of, correct,
                            {w.active.get(), w.error.get(), w.last_error.get(), w.residual.get()});
}

// ---- The two passes ----

// Element (i, j) of an array of leading dimension ld, in 64-bit arithmetic.
inline std::ptrdiff_t at(int i, int j, int ld) {
  return i + static_cast<std::ptrdiff_t>(ld) * j;
}

// The working storage of the fit: each direction's factors and each
// worker's block storage, sized for the larger pass.
struct Storage {
  Storage(int nx, int ny, int kx, int ky, int block_x, int block_y, int workers, bool made_rows)
      : x(nx, kx), y(ny, ky) {
    const long long most =
        std::max(static_cast<long long>(nx) * block_x, static_cast<long long>(ny) * block_y);
    const int m = std::max(block_x, block_y);
    blocks.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) blocks.emplace_back(most, m, made_rows);
  }
  Factors x;
  Factors y;
  std::vector<BlockWork> blocks;
};

// One pass: the solutions of `count` right-hand sides in blocks of `block`
// on the workers; load(first, m, work) gives a block's right-hand sides,
// store(first, m, x) places its solutions. Returns false when the
// refinement of some solution did not succeed.
template <typename Load, typename Store>
bool run_pass(const System& system, int count, int block, Storage& s, Load&& load, Store&& store) {
  const int workers = static_cast<int>(s.blocks.size());
  std::vector<char> refined(static_cast<std::size_t>(workers), 1);
  for_each_block(count, block, workers, [&](int worker, long long first, long long m) {
    BlockWork& w = s.blocks[static_cast<std::size_t>(worker)];
    const RightHandSides b = load(static_cast<int>(first), static_cast<int>(m), w);
    if (!system.solve(b, w.x.get(), w)) refined[static_cast<std::size_t>(worker)] = 0;
    store(static_cast<int>(first), static_cast<int>(m), w.x.get());
  });
  return std::all_of(refined.begin(), refined.end(), [](char ok) { return ok != 0; });
}

// The x pass over the data rows, then the y pass over the x pass's
// solutions. Raises each direction's WARNING reports.
//
// With one block a pass (a small grid on one thread), the x pass solves
// into the block's storage, interleaved (element j + ny i), where the y
// pass reads its right-hand sides, and the y pass's solutions are the
// coefficients in their order. With more, the x pass's solutions go into
// the rows of BSCOEF (leading dimension nx), and the y pass solves blocks
// of its columns and writes them back in place: no array of the grid's
// size besides BSCOEF either way.
void passes(const Direction& x, const Direction& y, const DataRows& rows, double* BSCOEF,
            int block_x, int block_y, Storage& s, Reports& reports) {
  const int nx = x.n, ny = y.n;
  System sx(x, s.x), sy(y, s.y);
  const Field X{"L1", std::string(x.name)}, Y{"L1", std::string(y.name)};
  auto load_rows = [&](int first, int m, BlockWork& w) -> RightHandSides {
    if (!rows.fill) return {rows.data + at(0, first, rows.LDF), rows.LDF, m};
    rows.fill(first, m, w.rows.get());
    return {w.rows.get(), nx, m};
  };
  if (!sx.build(x)) reports.raise(messages::IN_SINGULAR, {X});
  if (block_x >= ny && block_y >= nx) {
    BlockWork& w = s.blocks.front();
    double* between = w.x.get();
    if (!sx.solve(load_rows(0, ny, w), between, w)) reports.raise(messages::IN_REFINEMENT, {X});
    if (!sy.build(y)) reports.raise(messages::IN_SINGULAR, {Y});
    if (!sy.solve({between, ny, nx}, BSCOEF, w)) reports.raise(messages::IN_REFINEMENT, {Y});
    return;
  }

  auto store_rows = [&](int first, int m, const double* solution) {
    for (int c = 0; c < m; ++c) {
      double* row = BSCOEF + at(0, first + c, nx);
      for (int l = 0; l < nx; ++l) row[l] = solution[at(c, l, m)];
    }
  };
  if (!run_pass(sx, ny, block_x, s, load_rows, store_rows)) {
    reports.raise(messages::IN_REFINEMENT, {X});
  }
  if (!sy.build(y)) reports.raise(messages::IN_SINGULAR, {Y});
  // Element l of right-hand side c at BSCOEF[first + c + nx l]: read in place.
  auto columns = [&](int first, int m, BlockWork&) -> RightHandSides {
    return {BSCOEF + first, 1, m, nx};
  };
  auto store_columns = [&](int first, int m, const double* solution) {
    for (int l = 0; l < ny; ++l) std::copy_n(solution + at(0, l, m), m, BSCOEF + at(first, l, nx));
  };
  if (!run_pass(sy, nx, block_y, s, columns, store_columns)) {
    reports.raise(messages::IN_REFINEMENT, {Y});
  }
}

}  // namespace

std::vector<Support> collocation_support(int n, const double* z, int k, const double* t) {
  std::vector<Support> support(static_cast<std::size_t>(std::max(n, 0)));
  std::vector<double> b(static_cast<std::size_t>(k)), distances(2 * static_cast<std::size_t>(k));
  collocation_rows(n, z, k, t, [&](int i, int left) {
    bspline::bspline_values(t, k, left, z[i], b.data(), distances.data(), distances.data() + k);
    int first = 0, last = k - 1;
    while (first < last && b[static_cast<std::size_t>(first)] == 0.0) ++first;
    while (last > first && b[static_cast<std::size_t>(last)] == 0.0) --last;
    support[static_cast<std::size_t>(i)] = {left - k + 1 + first, last - first + 1};
  });
  return support;
}

void fit_rows(int NXDATA, std::span<const double> XDATA, int NYDATA, std::span<const double> YDATA,
              const DataRows& rows, int KXORD, int KYORD, std::span<const double> XKNOT,
              std::span<const double> YKNOT, std::span<double> BSCOEF, int threads) {
  Reports reports("DBS2IN");
  if (KXORD < 1) reports.raise(messages::IN_X_ORDER, {{"I1", integer_field(KXORD)}});
  if (KYORD < 1) reports.raise(messages::IN_Y_ORDER, {{"I1", integer_field(KYORD)}});
  if (!reports.failed()) {
    if (NXDATA < KXORD) {
      reports.raise(messages::IN_X_COUNT,
                    {{"I1", integer_field(NXDATA)}, {"I2", integer_field(KXORD)}});
    }
    if (NYDATA < KYORD) {
      reports.raise(messages::IN_Y_COUNT,
                    {{"I1", integer_field(NYDATA)}, {"I2", integer_field(KYORD)}});
    }
  }
  reports.end_if_terminal();

  const int block_x = block_of(NXDATA, NYDATA, threads);
  const int block_y = block_of(NYDATA, NXDATA, threads);
  const int workers =
      std::max(workers_for(NYDATA, block_x, threads), workers_for(NXDATA, block_y, threads));
  std::unique_ptr<Storage> work;
  try {
    work = std::make_unique<Storage>(NXDATA, NYDATA, KXORD, KYORD, block_x, block_y, workers,
                                     static_cast<bool>(rows.fill));
  } catch (const std::bad_alloc&) {
    reports.raise(messages::IN_STORAGE, {{"I1", integer_field(KXORD)},
                                         {"I2", integer_field(KYORD)},
                                         {"I3", integer_field(NXDATA)},
                                         {"I4", integer_field(NYDATA)}});
  }
  reports.end_if_terminal();

  if (rows.LDF < NXDATA) {
    reports.raise(messages::IN_LEADING_DIMENSION,
                  {{"I1", integer_field(rows.LDF)}, {"I2", integer_field(NXDATA)}});
  }
  test_increasing(messages::IN_X_DATA_ORDER, XDATA.data(), NXDATA, reports);
  test_increasing(messages::IN_Y_DATA_ORDER, YDATA.data(), NYDATA, reports);
  reports.give_up_if_failed();

  const Direction x{"X", "KXORD", NXDATA, XDATA.data(), KXORD, XKNOT.data()};
  const Direction y{"Y", "KYORD", NYDATA, YDATA.data(), KYORD, YKNOT.data()};
  test_knots(x, reports);
  test_knots(y, reports);
  reports.give_up_if_failed();

  passes(x, y, rows, BSCOEF.data(), block_x, block_y, *work, reports);
  reports.finish();
}

void DBS2IN(int NXDATA, std::span<const double> XDATA, int NYDATA, std::span<const double> YDATA,
            std::span<const double> FDATA, int LDF, int KXORD, int KYORD,
            std::span<const double> XKNOT, std::span<const double> YKNOT,
            std::span<double> BSCOEF) {
  fit_rows(NXDATA, XDATA, NYDATA, YDATA, {FDATA.data(), LDF, {}}, KXORD, KYORD, XKNOT, YKNOT,
           BSCOEF, 1);
}

}  // namespace zolvek::spline
