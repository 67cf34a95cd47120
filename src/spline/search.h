// Where the interval searches of an evaluation start: a hint that makes
// successive nearby points cheap. No value depends on it.
#pragma once

namespace zolvek::spline {

// The search state of one direction.
struct Search {
  int saved = 0;       // the interval found last
  bool along = false;  // the last point lay in the interval found before it
  // (hi - lo - 1) / (t[hi] - t[lo + 1]) of the knots that the last full
  // search was made on: the guess for evenly spaced interior knots (the end
  // intervals of the knot rule can be wider than the others).
  double scale = 0.0;
};

// The search state of both directions, owned by one caller: each thread that
// evaluates keeps its own.
struct SearchHint {
  Search x;
  Search y;
};

}  // namespace zolvek::spline
