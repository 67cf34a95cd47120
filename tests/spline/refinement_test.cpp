#include "spline/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zolvek::spline {
namespace {

// A diagonal system whose corrections are inexact by a relative `slip`:
// each correction leaves that fraction of the error.
struct DiagonalSystem {
  int n = 4, m;
  std::vector<double> a{1.0, 1.5, 2.0, 1.25};
  std::vector<double> b;  // b[c + m l]
  double slip;
  int corrections = 0;

  DiagonalSystem(int count, double slip_) : m(count), b(4 * count), slip(slip_) {
    for (int l = 0; l < n; ++l) {
      for (int c = 0; c < m; ++c) b[c + m * l] = (c + 1.0) * (l + 2.0) / 3.0;
    }
  }
  double exact(int c, int l) const { return b[c + m * l] / a[l]; }

  bool refine(std::vector<double>& x) {
    std::vector<int> active(m);
    std::vector<double> error(m), last_error(m), r(n * m);
    auto residuals = [&](bool all, const int* list, int count, double* out, double* err) {
      for (int p = 0; p < count; ++p) {
        const int c = all ? p : list[p];
        double rmax = 0, xmax = 0, bmax = 0;
        for (int l = 0; l < n; ++l) {
          const long double residual = b[c + m * l] - static_cast<long double>(a[l]) * x[c + m * l];
          if (out != nullptr) out[p + count * l] = static_cast<double>(residual);
          rmax = std::max(rmax, std::fabs(static_cast<double>(residual)));
          xmax = std::max(xmax, std::fabs(x[c + m * l]));
          bmax = std::max(bmax, std::fabs(b[c + m * l]));
        }
        err[p] = rmax / (2.0 * xmax + bmax);
      }
    };
    auto correct = [&](int count, double* r_) {
      ++corrections;
      for (int l = 0; l < n; ++l) {
        for (int p = 0; p < count; ++p) r_[p + count * l] *= (1.0 - slip) / a[l];
      }
    };
    return refinement::refine(n, m, x.data(), residuals, correct,
                              {active.data(), error.data(), last_error.data(), r.data()});
  }
};

// Solutions off by the given relative amounts, in turn.
std::vector<double> perturbed(const DiagonalSystem& s, const std::vector<double>& offsets) {
  std::vector<double> x(s.n * s.m);
  for (int l = 0; l < s.n; ++l) {
    for (int c = 0; c < s.m; ++c) x[c + s.m * l] = s.exact(c, l) * (1.0 + offsets[c]);
  }
  return x;
}

TEST(Refinement, CorrectsEachSolutionUntilItIsAccurate) {
  // Exact solutions need nothing; the others need from one to four
  // corrections of slip 1e-4, so they finish in different rounds.
  DiagonalSystem s(6, 1e-4);
  std::vector<double> x = perturbed(s, {0.0, 1e-3, 0.0, 1e-8, 0.0, 1e-13});
  EXPECT_TRUE(s.refine(x));
  EXPECT_GE(s.corrections, 3);
  for (int l = 0; l < s.n; ++l) {
    for (int c = 0; c < s.m; ++c) {
      EXPECT_NEAR(x[c + s.m * l], s.exact(c, l), 1e-15 * s.exact(c, l)) << c << ", " << l;
    }
  }
}

TEST(Refinement, FailsWhenCorrectionsStallOrRunOut) {
  DiagonalSystem stalls(3, 0.9);  // each correction removes a tenth of the error only
  std::vector<double> x = perturbed(stalls, {1e-6, 0.0, 1e-6});
  EXPECT_FALSE(stalls.refine(x));
  EXPECT_EQ(stalls.corrections, 1);

  DiagonalSystem runs_out(2, 1e-2);  // 1e-1 would need seven corrections of 1e-2
  x = perturbed(runs_out, {1e-1, 1e-9});
  EXPECT_FALSE(runs_out.refine(x));
  EXPECT_EQ(runs_out.corrections, 5);
  for (int l = 0; l < runs_out.n; ++l) {  // the other one is done
    EXPECT_NEAR(x[1 + 2 * l], runs_out.exact(1, l), 1e-15 * runs_out.exact(1, l));
  }
}

}  // namespace
}  // namespace zolvek::spline
