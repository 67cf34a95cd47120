// Banded LU factorisation, condition estimate and solves.
//
// The factorisation and the condition estimate are LAPACK's. The solve
// applies LAPACK's factors with exactly the arithmetic of its dgbtrs, element
// for element (up to the sign of zero results), but to many right-hand sides
// at once: they are interleaved, so that every step of the substitutions runs
// over a contiguous row of independent values instead of one long chain of
// dependent divisions per right-hand side.
#pragma once

#include <cstddef>

extern "C" {
// LAPACK, Fortran calling convention: every argument by reference, the
// lengths of character arguments at the end.
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab,
             int* ipiv, int* info);
void dgbcon_(const char* norm, const int* n, const int* kl, const int* ku, const double* ab,
             const int* ldab, const int* ipiv, const double* anorm, double* rcond, double* work,
             int* iwork, int* info, std::size_t norm_length);
void dgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs,
             const double* ab, const int* ldab, const int* ipiv, double* b, const int* ldb,
             int* info, std::size_t trans_length);
}

namespace zolvek::spline::banded {

// Solves A X = B for m right-hand sides with the factors of dgbtrf (n x n,
// kl sub- and kl super-diagonals, band storage ab with leading dimension
// ldab = 3 kl + 1, pivots ipiv counted from 1). x[c + m l] holds unknown l of
// right-hand side c: B on entry, X on return.
// On a processor with AVX2, solve_avx2, else solve_baseline: the same
// operations in the same order, so the same bits.
void solve(int n, int kl, const double* ab, int ldab, const int* ipiv, int m, double* x);

// The two compilations of the solve, for the tests to check each; call
// solve_avx2 only where avx2_available().
void solve_baseline(int n, int kl, const double* ab, int ldab, const int* ipiv, int m, double* x);
void solve_avx2(int n, int kl, const double* ab, int ldab, const int* ipiv, int m, double* x);
bool avx2_available();

}  // namespace zolvek::spline::banded
