// The batch ways for orders 3 x 3. Each lane computes what the one-point
// shortcut computes for its point (bspline::quadratic_values, then
// block_sum; with gradients also bspline::quadratic_derivatives and their
// sums, as value_and_gradient): the same operations in the same order, so
// the same results bit for bit. The project is built without contracting
// products and sums into fused multiply-adds (cmake/Warnings.cmake), which
// the extensions here would otherwise allow.
#include "spline/evaluate_batch.h"

// The vectors pass only between functions inlined into one of the lane
// functions of this file, never across a call: no ABI is at stake.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include <immintrin.h>

#include "spline/bspline.h"
#include "spline/derivatives.h"
#include "spline/evaluate_3x3.h"
#include "spline/evaluation.h"

namespace zolvek::spline::evaluation {
namespace {

// W doubles in the lanes of one vector (spelled out per width: an alias
// template would drop the attribute).
template <int W>
struct VectorOf;
template <>
struct VectorOf<2> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct VectorOf<4> {
  typedef double type __attribute__((vector_size(32)));
};
template <>
struct VectorOf<8> {
  typedef double type __attribute__((vector_size(64)));
};
template <int W>
using Vector = typename VectorOf<W>::type;
template <int W>
using Mask = decltype(Vector<W>{} < Vector<W>{});

// One direction's knots as the shortcut reads them, with the guess of its
// interval for evenly spaced interior knots (the one a full search fits).
struct Axis {
  const double* t;
  double anchor;  // t[FIRST + 1]
  double scale;
  double last;  // the last interval less FIRST
};

Axis axis_of(std::span<const double> t, int ncoef) {
  const int hi = ncoef - 1;
  const double interior = t[hi] - t[FIRST + 1];
  const double scale = hi - FIRST >= 2 && interior > 0.0 ? (hi - FIRST - 1) / interior : 0.0;
  return {t.data(), t[FIRST + 1], scale, static_cast<double>(hi - FIRST)};
}

// The guessed interval of each lane less FIRST, before rounding down (see
// bspline::guess_interval): within [0, last] for any z, NaN included. (Out
// by reference: a vector wider than the baseline's may not cross a call
// between functions built for different extensions.)
template <int W>
[[gnu::always_inline]] inline void guessed_offset(const Axis& axis, const Vector<W>& z,
                                                  Vector<W>& offset) {
  using V = Vector<W>;
  offset = bspline::guess_offset(z, V{} + axis.anchor, V{} + axis.scale, V{} + axis.last);
}

// What the lanes of W points read: the knots knot(-1) to knot(2) of each
// direction on the guessed intervals, and the 3 x 3 block of coefficients
// (row r, column m at c[r + 3 m]).
template <int W>
struct Gathered {
  std::array<Vector<W>, 4> xknot, yknot;
  std::array<Vector<W>, 9> c;
};

// Where the lanes of W points put their results: the values, and for a
// batch with gradients the derivatives along x and along y.
struct Out {
  double* value;
  double* dx;
  double* dy;
};

// The value of each lane's point from what it read (with GRADIENT its
// derivatives too, as value_and_gradient forms them: the same B-splines and
// their derivatives in the same sums), and whether the guessed intervals
// hold the point.
template <int W, bool GRADIENT>
[[gnu::always_inline]] inline void combine(const Vector<W>& X, const Vector<W>& Y,
                                           const Gathered<W>& g, std::array<Vector<W>, 3>& result,
                                           Mask<W>& held) {
  using Values = std::array<Vector<W>, 3>;
  held = bspline::holds(g.xknot[1], X, g.xknot[2]) & bspline::holds(g.yknot[1], Y, g.yknot[2]);
  const auto xknot = [&](int j) __attribute__((always_inline)) {
    return g.xknot[j + 1];
  };
  const auto yknot = [&](int j) __attribute__((always_inline)) {
    return g.yknot[j + 1];
  };
  const auto c = [&](int r, int m) __attribute__((always_inline)) {
    return g.c[r + 3 * m];
  };
  const auto sum = [&](const Values& along_x, const Values& along_y)
      __attribute__((always_inline)) {
    return block_sum(
        c, THREE, THREE, [&](int r) __attribute__((always_inline)) { return along_x[r]; },
        [&](int m) __attribute__((always_inline)) { return along_y[m]; });
  };
  Values bx, by;
  bspline::quadratic_values(xknot, X, bx.data());
  bspline::quadratic_values(yknot, Y, by.data());
  result[0] = sum(bx, by);
  if constexpr (GRADIENT) {
    Values dx, dy;
    bspline::quadratic_derivatives(xknot, X, dx.data());
    bspline::quadratic_derivatives(yknot, Y, dy.data());
    result[1] = sum(dx, by);
    result[2] = sum(bx, dy);
  }
}

// The lanes' results into `out` (unaligned stores of whole vectors).
template <int W, bool GRADIENT>
[[gnu::always_inline]] inline void put(const std::array<Vector<W>, 3>& result, const Out& out) {
  std::memcpy(out.value, &result[0], sizeof result[0]);
  if constexpr (GRADIENT) {
    std::memcpy(out.dx, &result[1], sizeof result[1]);
    std::memcpy(out.dy, &result[2], sizeof result[2]);
  }
}

// The lanes of one extension: the values (with gradients, as the batch
// asks) of W points at x, y into out; returns the lanes whose point the
// guessed intervals do not hold, one bit each, whose results are left to the
// one-point way.
using LanesOf = unsigned (*)(const Axis& ax, const Axis& ay, const double* coef, int nx,
                             const double* x, const double* y, const Out& out);

// Any x86-64: two lanes, each read by itself.
template <bool GRADIENT>
unsigned lanes_baseline(const Axis& ax, const Axis& ay, const double* coef, int nx, const double* x,
                        const double* y, const Out& out) {
  constexpr int W = 2;
  Vector<W> X, Y;
  std::memcpy(&X, x, sizeof X);
  std::memcpy(&Y, y, sizeof Y);
  Vector<W> ox, oy;
  guessed_offset<W>(ax, X, ox);
  guessed_offset<W>(ay, Y, oy);
  Gathered<W> g;
  for (int l = 0; l < W; ++l) {
    const int lx = FIRST + static_cast<int>(ox[l]), ly = FIRST + static_cast<int>(oy[l]);
    for (int j = 0; j < 4; ++j) {
      g.xknot[j][l] = ax.t[lx + j - 1];
      g.yknot[j][l] = ay.t[ly + j - 1];
    }
    const double* column = coef + (lx - FIRST) + static_cast<std::ptrdiff_t>(nx) * (ly - FIRST);
    for (int m = 0; m < 3; ++m) {
      for (int r = 0; r < 3; ++r)
        g.c[r + 3 * m][l] = column[r + static_cast<std::ptrdiff_t>(nx) * m];
    }
  }
  std::array<Vector<W>, 3> result;
  Mask<W> held;
  combine<W, GRADIENT>(X, Y, g, result, held);
  put<W, GRADIENT>(result, out);
  return static_cast<unsigned>(held[0] == 0) | static_cast<unsigned>(held[1] == 0) << 1;
}

// The gathers of every lane (the forms with a mask: the plain ones start from
// an undefined vector, which GCC 12 takes for an uninitialised one).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d gather4(const double* base,
                                                                   __m128i index, int) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, all, 8);
}

constexpr __mmask8 ALL_EIGHT = 0xFF;

[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d gather8(__m256i index,
                                                                      const double* base, int) {
  return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), ALL_EIGHT, index, base, 8);
}

// The knots knot(-1) to knot(2) of each lane lie side by side: one load per
// lane, then turned into a vector per knot (cheaper than four gathers).
[[gnu::target("avx2"), gnu::always_inline]] inline void knots4(const double* t, __m128i left,
                                                               std::array<Vector<4>, 4>& knots) {
  alignas(16) std::array<int, 4> at;
  _mm_store_si128(reinterpret_cast<__m128i*>(at.data()), left);
  const __m256d l0 = _mm256_loadu_pd(t + at[0] - 1), l1 = _mm256_loadu_pd(t + at[1] - 1);
  const __m256d l2 = _mm256_loadu_pd(t + at[2] - 1), l3 = _mm256_loadu_pd(t + at[3] - 1);
  const __m256d low01 = _mm256_unpacklo_pd(l0, l1), high01 = _mm256_unpackhi_pd(l0, l1);
  const __m256d low23 = _mm256_unpacklo_pd(l2, l3), high23 = _mm256_unpackhi_pd(l2, l3);
  knots[0] = _mm256_permute2f128_pd(low01, low23, 0x20);
  knots[1] = _mm256_permute2f128_pd(high01, high23, 0x20);
  knots[2] = _mm256_permute2f128_pd(low01, low23, 0x31);
  knots[3] = _mm256_permute2f128_pd(high01, high23, 0x31);
}

[[gnu::target("avx512f"), gnu::always_inline]] inline void knots8(const double* t, __m256i left,
                                                                  std::array<Vector<8>, 4>& knots) {
  alignas(32) std::array<int, 8> at;
  _mm256_store_si256(reinterpret_cast<__m256i*>(at.data()), left);
  // Lanes l and l + 4 in one vector: a = [lane 0 | lane 4], b, c, d likewise.
  std::array<Vector<8>, 4> pair;
  for (int l = 0; l < 4; ++l) {
    pair[l] = _mm512_mask_insertf64x4(_mm512_setzero_pd(), ALL_EIGHT,
                                      _mm512_castpd256_pd512(_mm256_loadu_pd(t + at[l] - 1)),
                                      _mm256_loadu_pd(t + at[l + 4] - 1), 1);
  }
  // Knots 0 and 1 (2 and 3) of lanes 0, 1, 4, 5 and of lanes 2, 3, 6, 7, then
  // each knot of the eight lanes in order.
  const __m512i FIRST_TWO = _mm512_setr_epi64(0, 8, 4, 12, 1, 9, 5, 13);
  const __m512i LAST_TWO = _mm512_setr_epi64(2, 10, 6, 14, 3, 11, 7, 15);
  const __m512i EVEN = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i ODD = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  const __m512d ab01 = _mm512_permutex2var_pd(pair[0], FIRST_TWO, pair[1]);
  const __m512d cd01 = _mm512_permutex2var_pd(pair[2], FIRST_TWO, pair[3]);
  const __m512d ab23 = _mm512_permutex2var_pd(pair[0], LAST_TWO, pair[1]);
  const __m512d cd23 = _mm512_permutex2var_pd(pair[2], LAST_TWO, pair[3]);
  knots[0] = _mm512_permutex2var_pd(ab01, EVEN, cd01);
  knots[1] = _mm512_permutex2var_pd(ab01, ODD, cd01);
  knots[2] = _mm512_permutex2var_pd(ab23, EVEN, cd23);
  knots[3] = _mm512_permutex2var_pd(ab23, ODD, cd23);
}

// AVX2: four lanes, the coefficients gathered.
template <bool GRADIENT>
[[gnu::target("avx2")]] unsigned lanes_avx2(const Axis& ax, const Axis& ay, const double* coef,
                                            int nx, const double* x, const double* y,
                                            const Out& out) {
  constexpr int W = 4;
  const Vector<W> X = _mm256_loadu_pd(x), Y = _mm256_loadu_pd(y);
  const __m128i first = _mm_set1_epi32(FIRST);
  Vector<W> ox, oy;
  guessed_offset<W>(ax, X, ox);
  guessed_offset<W>(ay, Y, oy);
  const __m128i lx = _mm_add_epi32(_mm256_cvttpd_epi32(ox), first);
  const __m128i ly = _mm_add_epi32(_mm256_cvttpd_epi32(oy), first);
  Gathered<W> g;
  knots4(ax.t, lx, g.xknot);
  knots4(ay.t, ly, g.yknot);
  const __m128i column = _mm_add_epi32(
      _mm_sub_epi32(lx, first), _mm_mullo_epi32(_mm_sub_epi32(ly, first), _mm_set1_epi32(nx)));
  for (int m = 0; m < 3; ++m) {
    for (int r = 0; r < 3; ++r) {
      g.c[r + 3 * m] = gather4(coef, _mm_add_epi32(column, _mm_set1_epi32(r + nx * m)), 8);
    }
  }
  std::array<Vector<W>, 3> result;
  Mask<W> held;
  combine<W, GRADIENT>(X, Y, g, result, held);
  put<W, GRADIENT>(result, out);
  return ~static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(held))) & 0xFu;
}

// AVX-512: eight lanes, the coefficients gathered.
template <bool GRADIENT>
[[gnu::target("avx512f")]] unsigned lanes_avx512(const Axis& ax, const Axis& ay, const double* coef,
                                                 int nx, const double* x, const double* y,
                                                 const Out& out) {
  constexpr int W = 8;
  const Vector<W> X = _mm512_loadu_pd(x), Y = _mm512_loadu_pd(y);
  const __m256i first = _mm256_set1_epi32(FIRST);
  Vector<W> ox, oy;
  guessed_offset<W>(ax, X, ox);
  guessed_offset<W>(ay, Y, oy);
  const __m256i lx = _mm256_add_epi32(_mm512_maskz_cvttpd_epi32(ALL_EIGHT, ox), first);
  const __m256i ly = _mm256_add_epi32(_mm512_maskz_cvttpd_epi32(ALL_EIGHT, oy), first);
  Gathered<W> g;
  knots8(ax.t, lx, g.xknot);
  knots8(ay.t, ly, g.yknot);
  const __m256i column =
      _mm256_add_epi32(_mm256_sub_epi32(lx, first),
                       _mm256_mullo_epi32(_mm256_sub_epi32(ly, first), _mm256_set1_epi32(nx)));
  for (int m = 0; m < 3; ++m) {
    for (int r = 0; r < 3; ++r) {
      g.c[r + 3 * m] = gather8(_mm256_add_epi32(column, _mm256_set1_epi32(r + nx * m)), coef, 8);
    }
  }
  std::array<Vector<W>, 3> result;
  Mask<W> held;
  combine<W, GRADIENT>(X, Y, g, result, held);
  put<W, GRADIENT>(result, out);
  const auto bits = reinterpret_cast<__m512i>(held);
  return ~static_cast<unsigned>(_mm512_test_epi64_mask(bits, bits)) & 0xFFu;
}

// A model whose coefficients outgrow the caches is read from memory at
// nearly every point: the batch asks for the blocks of its first
// PREFETCH_AHEAD points before it starts, then for the block of the point
// PREFETCH_AHEAD points on while it evaluates the current ones, so that
// several points' blocks are on their way at once (a 1' global model's
// random queries: 12 M/s without, 18 M/s with, on one thread). Asking
// changes no value.
constexpr std::size_t PREFETCHED_MODEL = std::size_t{64} << 20;
constexpr std::size_t PREFETCH_AHEAD = 8;

// Asks for the cache line that holds p. (GCC 12 drops, or merges, the
// __builtin_prefetch calls of an unrolled loop whose addresses step by a
// variable amount; a volatile asm stays as written.)
[[gnu::always_inline]] inline void prefetch(const double* p) {
  asm volatile("prefetcht0 %0" : : "m"(*p));
}

// The three rows of the 3 x 3 block of a point's guessed intervals, each of
// three doubles on at most two cache lines.
inline void prefetch_rows(const double* block, int nx) {
  for (int m = 0; m < 3; ++m) {
    prefetch(block + m * nx);
    prefetch(block + m * nx + 2);
  }
}

// The blocks of the points [first, last) asked for, one point at a time.
void prefetch_points(const Axis& ax, const Axis& ay, const double* coef, int nx, const double* x,
                     const double* y, std::size_t first, std::size_t last) {
  for (std::size_t p = first; p < last; ++p) {
    const auto lx =
        static_cast<std::ptrdiff_t>(bspline::guess_offset(x[p], ax.anchor, ax.scale, ax.last));
    const auto ly =
        static_cast<std::ptrdiff_t>(bspline::guess_offset(y[p], ay.anchor, ay.scale, ay.last));
    prefetch_rows(coef + lx + ly * nx, nx);
  }
}

// The blocks of the four points at x, y asked for, their guesses made as
// the AVX2 lanes make them (the lanes' 32-bit block index).
[[gnu::target("avx2")]] void prefetch_four(const Axis& ax, const Axis& ay, const double* coef,
                                           int nx, const double* x, const double* y) {
  constexpr int W = 4;
  const Vector<W> X = _mm256_loadu_pd(x), Y = _mm256_loadu_pd(y);
  Vector<W> ox, oy;
  guessed_offset<W>(ax, X, ox);
  guessed_offset<W>(ay, Y, oy);
  const __m128i column = _mm_add_epi32(
      _mm256_cvttpd_epi32(ox), _mm_mullo_epi32(_mm256_cvttpd_epi32(oy), _mm_set1_epi32(nx)));
  alignas(16) std::array<int, W> at;
  _mm_store_si128(reinterpret_cast<__m128i*>(at.data()), column);
  for (const int a : at) prefetch_rows(coef + a, nx);
}

// The blocks of the points [first, last) asked for, four at a time where
// the machine has AVX2.
void prefetch_blocks(const Axis& ax, const Axis& ay, const double* coef, int nx, const double* x,
                     const double* y, std::size_t first, std::size_t last) {
  static const bool four = supported(Lanes::avx2);
  if (four) {
    for (; first + 4 <= last; first += 4) prefetch_four(ax, ay, coef, nx, x + first, y + first);
  }
  prefetch_points(ax, ay, coef, nx, x, y, first, last);
}

// The batch W points at a time, each part by `lanes`; a last part of fewer
// points fills its vector with copies of its first. The points that the
// lanes leave go the one-point way, in their order: value_3x3, or with
// GRADIENT value_and_gradient.
template <bool GRADIENT>
void batch_of(int W, LanesOf lanes, std::span<const double> x, std::span<const double> y,
              const Out& out, std::span<const double> XKNOT, std::span<const double> YKNOT,
              int NXCOEF, int NYCOEF, std::span<const double> BSCOEF, SearchHint& hint) {
  const Axis ax = axis_of(XKNOT, NXCOEF), ay = axis_of(YKNOT, NYCOEF);
  const double* coef = BSCOEF.data();
  const std::size_t n = x.size(), w = static_cast<std::size_t>(W);
  const auto at = [&out](std::size_t i) {
    return GRADIENT ? Out{out.value + i, out.dx + i, out.dy + i} : Out{out.value + i, {}, {}};
  };
  auto one_point_way = [&](std::size_t first, unsigned missed) {
    for (; missed != 0; missed &= missed - 1) {
      const std::size_t i = first + static_cast<std::size_t>(__builtin_ctz(missed));
      if constexpr (GRADIENT) {
        const ValueAndGradient v =
            value_and_gradient(x[i], y[i], 3, 3, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
        out.value[i] = v.value;
        out.dx[i] = v.dx;
        out.dy[i] = v.dy;
      } else {
        out.value[i] = value_3x3(x[i], y[i], XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
      }
    }
  };
  std::size_t i = 0;
  if (BSCOEF.size() * sizeof(double) >= PREFETCHED_MODEL) {
    prefetch_blocks(ax, ay, coef, NXCOEF, x.data(), y.data(), 0, std::min(n, PREFETCH_AHEAD));
    for (; i + w <= n; i += w) {
      const std::size_t ahead = std::min(n, i + PREFETCH_AHEAD);
      prefetch_blocks(ax, ay, coef, NXCOEF, x.data(), y.data(), ahead, std::min(n, ahead + w));
      one_point_way(i, lanes(ax, ay, coef, NXCOEF, &x[i], &y[i], at(i)));
    }
  }
  for (; i + w <= n; i += w) one_point_way(i, lanes(ax, ay, coef, NXCOEF, &x[i], &y[i], at(i)));
  if (i == n) return;
  const std::size_t rest = n - i;
  constexpr std::size_t MOST = 8;
  std::array<double, MOST> px, py, value, dx, dy;
  px.fill(x[i]);
  py.fill(y[i]);
  std::copy_n(&x[i], rest, px.begin());
  std::copy_n(&y[i], rest, py.begin());
  const unsigned missed =
      lanes(ax, ay, coef, NXCOEF, px.data(), py.data(), {value.data(), dx.data(), dy.data()});
  std::copy_n(value.begin(), rest, out.value + i);
  if constexpr (GRADIENT) {
    std::copy_n(dx.begin(), rest, out.dx + i);
    std::copy_n(dy.begin(), rest, out.dy + i);
  }
  one_point_way(i, missed & ((1u << rest) - 1));
}

template <bool GRADIENT>
LanesOf lanes_of(Lanes lanes) {
  return lanes == Lanes::avx512 ? lanes_avx512<GRADIENT>
         : lanes == Lanes::avx2 ? lanes_avx2<GRADIENT>
                                : lanes_baseline<GRADIENT>;
}

}  // namespace

bool supported(Lanes lanes) {
  __builtin_cpu_init();
  switch (lanes) {
    case Lanes::baseline:
      return true;
    case Lanes::avx2:
      return __builtin_cpu_supports("avx2");
    case Lanes::avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
}

Lanes widest_lanes() {
  static const Lanes widest = supported(Lanes::avx512) ? Lanes::avx512
                              : supported(Lanes::avx2) ? Lanes::avx2
                                                       : Lanes::baseline;
  return widest;
}

void values_3x3(Lanes lanes, std::span<const double> x, std::span<const double> y,
                std::span<double> out, std::span<const double> XKNOT, std::span<const double> YKNOT,
                int NXCOEF, int NYCOEF, std::span<const double> BSCOEF, SearchHint& hint) {
  batch_of<false>(static_cast<int>(lanes), lanes_of<false>(lanes), x, y, {out.data(), {}, {}},
                  XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
}

void values_and_gradients_3x3(Lanes lanes, std::span<const double> x, std::span<const double> y,
                              std::span<double> value, std::span<double> dx, std::span<double> dy,
                              std::span<const double> XKNOT, std::span<const double> YKNOT,
                              int NXCOEF, int NYCOEF, std::span<const double> BSCOEF,
                              SearchHint& hint) {
  batch_of<true>(static_cast<int>(lanes), lanes_of<true>(lanes), x, y,
                 {value.data(), dx.data(), dy.data()}, XKNOT, YKNOT, NXCOEF, NYCOEF, BSCOEF, hint);
}

}  // namespace zolvek::spline::evaluation
