#!/usr/bin/python3
"""Writes derivative_fixture.h: SciPy's interpolating spline surface, its
value and its first derivatives on a small irregular grid, for the tests of
the surface's derivatives (derivatives_test.cpp).

Use (Debian's python3-scipy), from the top of the tree:

    /usr/bin/python3 tests/spline/make_derivative_fixture.py > tests/spline/derivative_fixture.h

For each pair of orders (SciPy's kx and ky are the degrees, order - 1) the
fit is RectBivariateSpline(x, y, z, bbox, kx, ky, s=0). Its interior knots
are those of the project's not-a-knot rule for every order; its end knots
are the first abscissa and the box's end, which the box sets to the rule's
right end, just beyond the last abscissa. The fixture holds SciPy's knots,
so that the test checks first that both fits stand on the same knots; then
ev(x, y), ev(x, y, dx=1) and ev(x, y, dy=1) at every point, to 17 digits.
SciPy gives no first derivative of a spline of degree 1 (order 2): there the
fixture holds NONE, and the test checks that direction otherwise.
"""

import textwrap

import numpy as np
from scipy.interpolate import RectBivariateSpline

EPSILON = 2.0**-52

# Orders (not degrees): every order 2 to 6 in both directions, and mixed pairs.
ORDERS = [(2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (3, 4), (2, 6), (5, 3)]


def right_end(last):
    """The knot rule's end beyond the last abscissa, rounded once."""
    if last > 0:
        return last * (1.0 + 100.0 * EPSILON)
    if last < 0:
        return last * (1.0 - 100.0 * EPSILON)
    return 100.0 * EPSILON


def axis(origin, count, random):
    return origin + np.concatenate(([0.0], np.cumsum(random.uniform(0.2, 1.8, count - 1))))


def points(x, y, random):
    """Random points, nodes (knots of the even orders), midpoints of nodes
    (knots of the odd orders) and both ends of the domain."""
    ex, ey = right_end(x[-1]), right_end(y[-1])
    chosen = [(random.uniform(x[0], ex), random.uniform(y[0], ey)) for _ in range(16)]
    chosen += [(x[i], y[i % len(y)]) for i in range(len(x))]
    chosen += [((x[i] + x[i + 1]) * 0.5, (y[j] + y[j + 1]) * 0.5)
               for i, j in [(1, 1), (2, 3), (4, 2), (6, 4)]]
    chosen += [(x[0], y[0]), (ex, ey), (x[-1], y[-1]), (ex, y[2]), (x[3], ey)]
    return chosen


def number(v):
    return "NONE" if np.isnan(v) else "%.17g" % v


def numbers(values):
    return ", ".join(number(v) for v in values)


def derivative(fit, px, py, kx, ky, dx, dy):
    """SciPy's derivative, or NaN for a direction of order 2."""
    if (dx and kx == 2) or (dy and ky == 2):
        return np.full(len(px), np.nan)
    return fit.ev(px, py, dx=dx, dy=dy)


def array(declaration, items):
    """A declaration with its items wrapped in lines of at most 100 columns."""
    text = "%s[] = {%s};" % (declaration, ", ".join(items))
    return "\n".join(textwrap.wrap(text, 100, subsequent_indent="    ", break_on_hyphens=False))


def main():
    random = np.random.default_rng(27)
    x = axis(-3.0, 9, random)
    y = axis(38.5, 8, random)
    f = random.uniform(-1.0, 1.0, (len(x), len(y)))  # f[i, j] at (x[i], y[j])
    at = points(x, y, random)
    px = np.array([p[0] for p in at])
    py = np.array([p[1] for p in at])
    box = [x[0], right_end(x[-1]), y[0], right_end(y[-1])]

    print("// Made by tests/spline/make_derivative_fixture.py (SciPy's RectBivariateSpline);")
    print("// do not edit.")
    print("#pragma once\n")
    print("// Tables of numbers, wrapped as they are written.")
    print("// clang-format off")
    print("#include <limits>")
    print("#include <span>\n")
    print("namespace zolvek::spline::derivative_fixture {\n")
    print("// Where SciPy gives no derivative.")
    print("inline constexpr double NONE = std::numeric_limits<double>::quiet_NaN();")
    print(array("inline constexpr double X", [number(v) for v in x]))
    print(array("inline constexpr double Y", [number(v) for v in y]))
    print("// F[i + NX j] at (X[i], Y[j]).")
    print(array("inline constexpr double F", [number(v) for v in f.T.ravel()]))
    print("struct Point {\n  double x, y;\n};")
    print(array("inline constexpr Point POINTS", ["{%.17g, %.17g}" % p for p in at]))
    print("struct Answer {\n  double value, dx, dy;\n};")
    names = []
    for kx, ky in ORDERS:
        fit = RectBivariateSpline(x, y, f, bbox=box, kx=kx - 1, ky=ky - 1, s=0)
        tx, ty = fit.get_knots()
        value = fit.ev(px, py)
        dx = derivative(fit, px, py, kx, ky, 1, 0)
        dy = derivative(fit, px, py, kx, ky, 0, 1)
        name = "%d_%d" % (kx, ky)
        names.append((kx, ky, name))
        print(array("inline constexpr double XKNOT_" + name, [number(v) for v in tx]))
        print(array("inline constexpr double YKNOT_" + name, [number(v) for v in ty]))
        print(array("inline constexpr Answer ANSWERS_" + name,
                    ["{%s}" % numbers(a) for a in zip(value, dx, dy)]))
    print("// One fit: its orders, SciPy's knots and its answers at POINTS.")
    print("struct Fit {\n  int kx, ky;\n  std::span<const double> xknot, yknot;\n"
          "  std::span<const Answer> answers;\n};")
    print(array("inline constexpr Fit FITS",
                ["{%d, %d, XKNOT_%s, YKNOT_%s, ANSWERS_%s}" % (kx, ky, n, n, n)
                 for kx, ky, n in names]))
    print("\n}  // namespace zolvek::spline::derivative_fixture")
    print("// clang-format on")


if __name__ == "__main__":
    main()
