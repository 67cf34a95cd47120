// Tensor-product spline interpolation on a grid: one banded collocation
// system per direction, solved for every grid line with iterative refinement.
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "spline/bspline.h"
#include "spline/messages.h"
#include "spline/spline.h"

extern "C" {
// Banded LU factorisation with partial pivoting, its condition estimate and
// its solves (LAPACK, Fortran calling convention: every argument by
// reference, the lengths of character arguments at the end).
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab,
             int* ipiv, int* info);
void dgbcon_(const char* norm, const int* n, const int* kl, const int* ku, const double* ab,
             const int* ldab, const int* ipiv, const double* anorm, double* rcond, double* work,
             int* iwork, int* info, std::size_t norm_length);
void dgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs,
             const double* ab, const int* ldab, const int* ipiv, double* b, const int* ldb,
             int* info, std::size_t trans_length);
}

namespace zolvek::spline {
namespace {

constexpr double EPSILON = 0x1p-52;  // relative spacing of doubles
constexpr double INFINITE = std::numeric_limits<double>::infinity();
// Residuals of a solution are formed at most this many times more after the
// first; each time one that is not yet accurate is corrected.
constexpr int MAX_REFINEMENTS = 5;

std::size_t size(long long count) {
  return static_cast<std::size_t>(count);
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

// Working storage of the call, sized for the larger of the two passes.
struct Workspace {
  Workspace(int nx, int ny, int kx, int ky) {
    const long long n = std::max(nx, ny);
    const long long grid = static_cast<long long>(nx) * ny;
    const long long band = std::max(nx * (3LL * kx - 2), ny * (3LL * ky - 2));
    const long long rows =
        std::max(static_cast<long long>(nx) * kx, static_cast<long long>(ny) * ky);
    intermediate = storage<double>(size(grid));
    solution = storage<double>(size(grid));
    residual = storage<double>(size(grid));
    factors = storage<double>(size(band));
    values = storage<double>(size(rows));
    first = storage<int>(size(n));
    pivots = storage<int>(size(n));
    condition_work = storage<double>(size(3 * n));
    condition_iwork = storage<int>(size(n));
    last_error = storage<double>(size(n));
    active = storage<int>(size(n));
    distances = storage<double>(2 * size(std::max(kx, ky)));
  }
  std::unique_ptr<double[]> intermediate;  // the x pass's result, transposed
  std::unique_ptr<double[]> solution;      // n x m solutions of one pass
  std::unique_ptr<double[]> residual;      // residuals of the columns being refined
  std::unique_ptr<double[]> factors;       // the band matrix, then its LU factors
  std::unique_ptr<double[]> values;        // the collocation matrix, k values a row
  std::unique_ptr<int[]> first;            // its first column of each row
  std::unique_ptr<int[]> pivots;
  std::unique_ptr<double[]> condition_work;
  std::unique_ptr<int[]> condition_iwork;
  std::unique_ptr<double[]> last_error;  // backward error of each column before its last correction
  std::unique_ptr<int[]> active;         // the columns being refined
  std::unique_ptr<double[]> distances;   // knot distances of the Cox-de Boor recursion
};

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

// The banded collocation system of one direction, factored.
class System {
 public:
  System(const Direction& d, Workspace& w)
      : n_(d.n), k_(d.k), kl_(d.k - 1), ldab_(3 * d.k - 2), w_(w) {}

  // Fills the collocation matrix and factors it; false when it is singular
  // or its reciprocal condition number in the L1 norm is at most EPSILON.
  bool build(const Direction& d);
  // Solves A X = B for the m columns of B (leading dimension n), refining
  // every column; false when some column's refinement did not succeed.
  bool solve(int m, const double* rhs, std::ptrdiff_t ldr, double* x);

 private:
  void solve_in_place(int m, double* b) const;
  // b - A x for one column, accumulated in extended precision, and the
  // column's backward error max |b - A x|(i) / (|A| |x| + |b|)(i).
  double residual(const double* b, const double* x, double* r) const;

  int n_;
  int k_;
  int kl_;  // sub- and super-diagonals
  int ldab_;
  Workspace& w_;
};

bool System::build(const Direction& d) {
  const double* t = d.knots;
  double* values = w_.values.get();
  int* first = w_.first.get();
  double* left_distances = w_.distances.get();
  double* right_distances = left_distances + k_;
  // Row i holds the k B-splines that do not vanish at z(i), on interval `left`.
  int left = k_ - 1;
  for (int i = 0; i < n_; ++i) {
    const double z = d.data[i];
    left = std::max(left, i);
    const int last = std::min(i + k_, n_) - 1;
    while (left < last && z >= t[left + 1]) ++left;
    bspline::bspline_values(t, k_, left, z, values + static_cast<std::ptrdiff_t>(i) * k_,
                            left_distances, right_distances);
    first[i] = left - k_ + 1;
  }

  // Band storage with kl rows above for the fill-in of the pivoting: A(i, j)
  // in row 2 kl + i - j of column j.
  double* ab = w_.factors.get();
  std::fill_n(ab, static_cast<std::ptrdiff_t>(ldab_) * n_, 0.0);
  std::fill_n(w_.condition_work.get(), n_, 0.0);
  double* column_sum = w_.condition_work.get();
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

  int info = 0;
  dgbtrf_(&n_, &n_, &kl_, &kl_, ab, &ldab_, w_.pivots.get(), &info);
  if (info != 0) return false;
  double rcond = 0.0;
  dgbcon_("1", &n_, &kl_, &kl_, ab, &ldab_, w_.pivots.get(), &norm, &rcond, w_.condition_work.get(),
          w_.condition_iwork.get(), &info, 1);
  return rcond > EPSILON;
}

void System::solve_in_place(int m, double* b) const {
  int info = 0;
  dgbtrs_("N", &n_, &kl_, &kl_, &m, w_.factors.get(), &ldab_, w_.pivots.get(), b, &n_, &info, 1);
}

double System::residual(const double* b, const double* x, double* r) const {
  const double* values = w_.values.get();
  const int* first = w_.first.get();
  double error = 0.0;
  for (int i = 0; i < n_; ++i) {
    const double* a = values + static_cast<std::ptrdiff_t>(i) * k_;
    const double* xi = x + first[i];
    long double sum = b[i];
    double scale = std::fabs(b[i]);
    for (int c = 0; c < k_; ++c) {
      sum -= static_cast<long double>(a[c]) * xi[c];
      scale += std::fabs(a[c] * xi[c]);
    }
    r[i] = static_cast<double>(sum);
    const double size = std::fabs(r[i]);
    if (!(size <= error * scale)) {
      error = size / scale;
      if (std::isnan(error)) error = INFINITE;
    }
  }
  return error;
}

bool System::solve(int m, const double* rhs, std::ptrdiff_t ldr, double* x) {
  const std::ptrdiff_t n = n_;
  for (int c = 0; c < m; ++c) std::copy_n(rhs + c * ldr, n, x + c * n);
  solve_in_place(m, x);

  // Refinement: a column is done when its backward error, with residuals
  // accumulated in extended precision, is at most EPSILON; it fails when a
  // correction no longer halves that error or the corrections run out.
  double* last_error = w_.last_error.get();
  int* active = w_.active.get();
  double* r = w_.residual.get();
  int count = m;
  for (int c = 0; c < m; ++c) {
    active[c] = c;
    last_error[c] = INFINITE;
  }
  bool succeeded = true;
  for (int round = 0; count > 0; ++round) {
    int kept = 0;
    for (int p = 0; p < count; ++p) {
      const int c = active[p];
      const double error = residual(rhs + c * ldr, x + c * n, r + kept * n);
      if (error <= EPSILON) continue;
      if (round == MAX_REFINEMENTS || error > 0.5 * last_error[c]) {
        succeeded = false;
        continue;
      }
      last_error[c] = error;
      active[kept++] = c;
    }
    count = kept;
    if (count == 0) break;
    solve_in_place(count, r);
    for (int p = 0; p < count; ++p) {
      double* xc = x + active[p] * n;
      const double* dx = r + p * n;
      for (std::ptrdiff_t i = 0; i < n; ++i) xc[i] += dx[i];
    }
  }
  return succeeded;
}

// The pass of one direction over m right-hand sides (columns of rhs with
// leading dimension ldr); the solutions go transposed into out (leading
// dimension m). Raises the direction's WARNING reports.
void pass(const Direction& d, int m, const double* rhs, std::ptrdiff_t ldr, double* out,
          Workspace& w, Reports& reports) {
  System system(d, w);
  const Field L1{"L1", std::string(d.name)};
  if (!system.build(d)) reports.raise(messages::IN_SINGULAR, {L1});
  double* x = w.solution.get();
  if (!system.solve(m, rhs, ldr, x)) reports.raise(messages::IN_REFINEMENT, {L1});
  const std::ptrdiff_t n = d.n;
  for (int c = 0; c < m; ++c) {
    for (std::ptrdiff_t l = 0; l < n; ++l) out[c + m * l] = x[l + n * c];
  }
}

}  // namespace

void DBS2IN(int NXDATA, std::span<const double> XDATA, int NYDATA, std::span<const double> YDATA,
            std::span<const double> FDATA, int LDF, int KXORD, int KYORD,
            std::span<const double> XKNOT, std::span<const double> YKNOT,
            std::span<double> BSCOEF) {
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

  std::unique_ptr<Workspace> work;
  try {
    work = std::make_unique<Workspace>(NXDATA, NYDATA, KXORD, KYORD);
  } catch (const std::bad_alloc&) {
    reports.raise(messages::IN_STORAGE, {{"I1", integer_field(KXORD)},
                                         {"I2", integer_field(KYORD)},
                                         {"I3", integer_field(NXDATA)},
                                         {"I4", integer_field(NYDATA)}});
  }
  reports.end_if_terminal();

  if (LDF < NXDATA) {
    reports.raise(messages::IN_LEADING_DIMENSION,
                  {{"I1", integer_field(LDF)}, {"I2", integer_field(NXDATA)}});
  }
  test_increasing(messages::IN_X_DATA_ORDER, XDATA.data(), NXDATA, reports);
  test_increasing(messages::IN_Y_DATA_ORDER, YDATA.data(), NYDATA, reports);
  reports.give_up_if_failed();

  const Direction x{"X", "KXORD", NXDATA, XDATA.data(), KXORD, XKNOT.data()};
  const Direction y{"Y", "KYORD", NYDATA, YDATA.data(), KYORD, YKNOT.data()};
  test_knots(x, reports);
  test_knots(y, reports);
  reports.give_up_if_failed();

  double* intermediate = work->intermediate.get();
  pass(x, NYDATA, FDATA.data(), LDF, intermediate, *work, reports);
  pass(y, NXDATA, intermediate, NYDATA, BSCOEF.data(), *work, reports);
  reports.finish();
}

}  // namespace zolvek::spline
