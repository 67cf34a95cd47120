// The knot rule, the fit and the evaluation with arbitrary small axes,
// orders, data and points within the storage limits.
//
// Checked for every input:
// - no crash, no read or write outside the exactly sized arrays (ASan);
// - every report printed has the documented layout, and the reports that
//   the arguments call for are the ones printed, with their texts; a
//   TERMINAL or FATAL report ends the run with status 1 and no failure line,
//   a WARNING lets it go on;
// - after a fit without any report on finite, reasonably spaced data, the
//   surface reproduces the data at every node;
// - a point outside the domain (or with a NaN coordinate) gets its
//   direction's WARNING and 0.0, a point inside none and a finite value;
// - the batch evaluation gives the same points the one-point values bit for
//   bit and the same reports in the same order, in every vector width;
// - the value with its gradient one point at a time gives DBS2VL's value
//   bit for bit and its reports, and its batches (in every vector width) the
//   one-point results bit for bit with the same reports;
// - INTERPOL_2D on a grid value builds the same model as its three steps,
//   sized by the grid and the orders;
// - models of orders 2 to 10 on strips and global grids with holes: no
//   report, the same bits on one and three threads, every hole node NaN and
//   every other node NaN or its value, the batch the one-point values bit
//   for bit at longitudes of any convention, a global model's longitudes a
//   turn apart the same value.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "grid/grid.h"
#include "spline/derivatives.h"
#include "spline/evaluate_batch.h"
#include "spline/model.h"
#include "spline/spline.h"
#include "spline/surface.h"

namespace zolvek::fuzz {
namespace {

constexpr int MAX_COUNT = 20;
constexpr int MAX_ORDER = 12;

// ---- Reports as printed ----

struct Report {
  std::string severity;
  int code = 0;
  std::string routine;
  std::string text;  // the lines joined, runs of blanks squeezed
  bool traceback = false;
};

std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    expect(end != std::string::npos, "a report record does not end with CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Parses the reports on standard output and checks their layout.
std::vector<Report> parse_reports(const std::string& out) {
  static const std::string CONTINUATION = " ***          ";
  static const std::string TRACEBACK =
      "     Here is a traceback of subprogram calls in reverse order:";
  std::vector<std::string> lines = records_of(out);
  std::vector<Report> reports;
  std::size_t i = 0;
  while (i < lines.size()) {
    expect(lines[i].empty(), "a report does not begin with an empty line");
    ++i;
    expect(i < lines.size() && lines[i].starts_with(" *** "), "report header missing");
    const std::string& head = lines[i];
    Report r;
    // " *** " + severity padded to 8 + " ERROR" + " " + code + " from " + routine + ".  " + text
    expect(head.size() > 19 && head.substr(13, 6) == " ERROR", "report header layout");
    r.severity = squeezed(head.substr(5, 8));
    expect(r.severity == "WARNING" || r.severity == "FATAL" || r.severity == "TERMINAL",
           "unknown severity");
    expect(head.substr(5, 8) == (r.severity + std::string(8 - r.severity.size(), ' ')),
           "severity not padded to eight characters");
    expect(head.size() - 19 <= 59, "first report line longer than 59 characters after ERROR");
    std::size_t from = head.find(" from ", 19);
    expect(head[19] == ' ' && from != std::string::npos, "report header layout");
    r.code = std::stoi(head.substr(20, from - 20));
    std::size_t stop = head.find(".  ", from);
    expect(stop != std::string::npos, "routine name not followed by a full stop and two blanks");
    r.routine = head.substr(from + 6, stop - from - 6);
    std::string text = head.substr(stop + 3);
    for (++i; i < lines.size() && lines[i].starts_with(CONTINUATION); ++i) {
      expect(lines[i].size() - CONTINUATION.size() <= 64, "report line longer than 64 characters");
      text += ' ';
      text += lines[i].substr(CONTINUATION.size());
    }
    r.text = squeezed(text);
    if (i < lines.size() && lines[i] == TRACEBACK) {
      r.traceback = true;
      bool user = false;
      for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        user = user || lines[i].find("USER") != std::string::npos;
      }
      expect(user, "traceback does not end at USER");
    }
    reports.push_back(std::move(r));
  }
  return reports;
}

// ---- What a call gives ----

struct CallResult {
  std::vector<Report> reports;
  bool ended = false;
};

template <typename F>
CallResult call(StdoutCapture& capture, F&& f) {
  capture.clear();
  std::optional<records::Ending> end = until_end(f);
  CallResult out{parse_reports(capture.text()), end.has_value()};
  if (end) {
    expect(end->status == 1 && end->line.empty(), "a report ended the run otherwise than status 1");
    bool stopping = std::any_of(out.reports.begin(), out.reports.end(),
                                [](const Report& r) { return r.severity != "WARNING"; });
    expect(stopping, "the run ended without a TERMINAL or FATAL report");
  } else {
    for (const Report& r : out.reports) {
      expect(r.severity == "WARNING", "a TERMINAL or FATAL report did not end the run");
    }
  }
  int fatal = 0;
  for (const Report& r : out.reports) fatal += r.severity == "FATAL";
  expect(fatal <= 1, "more than one FATAL report printed by one call");
  return out;
}

bool has(const CallResult& out, std::string_view severity, int code, std::string_view routine) {
  return std::any_of(out.reports.begin(), out.reports.end(), [&](const Report& r) {
    return r.severity == severity && r.code == code && r.routine == routine;
  });
}

void expect_report(const CallResult& out, std::string_view severity, int code,
                   std::string_view routine, const std::string& text = {}) {
  auto it = std::find_if(out.reports.begin(), out.reports.end(), [&](const Report& r) {
    return r.severity == severity && r.code == code && r.routine == routine;
  });
  if (it == out.reports.end()) {
    defect(std::string("expected report missing: ") + std::string(severity) + " " +
           std::to_string(code) + " from " + std::string(routine));
  }
  if (!text.empty() && it->text != squeezed(text)) {
    defect("report text differs: [" + it->text + "] instead of [" + squeezed(text) + "]");
  }
  expect(it->traceback == routine.starts_with("DB2"), "traceback shown for the wrong routine");
}

std::string num(int v) {
  return std::to_string(v);
}

// ---- Inputs ----

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool strictly_increasing(const std::vector<double>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    if (!(v[i] < v[i + 1])) return false;
  }
  return true;
}

// An axis of n abscissae: well spaced (neighbouring steps within a factor 8
// of each other), or arbitrary doubles in any order, with repeats.
std::vector<double> axis(FuzzedDataProvider& in, int n, bool well_spaced) {
  std::vector<double> x(static_cast<std::size_t>(std::max(n, 0)));
  if (well_spaced) {
    double step = std::ldexp(1.0, in.ConsumeIntegralInRange(-12, 6));
    double at = in.ConsumeFloatingPointInRange(-1000.0, 1000.0);
    for (double& v : x) {
      v = at;
      at += step * in.ConsumeIntegralInRange(1, 8);
    }
    return x;
  }
  for (double& v : x) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        v = in.ConsumeFloatingPoint<double>();
        break;
      case 1:
        v = in.ConsumeIntegralInRange(-8, 8);
        break;
      case 2:
        v = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
        break;
      default:
        v = &v == x.data() ? 0.0 : *(&v - 1);
        break;  // a repeat
    }
  }
  return x;
}

// The knot rule's expected reports, for finite abscissae.
void check_knot_rule(const CallResult& out, int n, const std::vector<double>& x, int k) {
  if (k <= 1) {
    expect_report(
        out, "TERMINAL", 1, "DBSNAK",
        "The order of the spline must be at least 2 while KORDER = " + num(k) + " is given.");
  }
  if (n < k) {
    expect_report(out, "TERMINAL", 2, "DBSNAK",
                  "The number of data points must be at least as large as the order of the "
                  "spline while NDATA = " +
                      num(n) + " and KORDER = " + num(k) + " are given.");
  }
  if (k <= 1 || n < k) {
    expect(out.ended, "the knot rule went on after a TERMINAL report");
    return;
  }
  if (!all_finite(x)) return;
  std::size_t i = 0;
  while (i + 1 < x.size() && x[i] < x[i + 1]) ++i;
  if (i + 1 == x.size()) {
    expect(out.reports.empty() && !out.ended, "the knot rule reported on ascending abscissae");
    return;
  }
  if (x[i] == x[i + 1]) {
    expect_report(out, "FATAL", 4, "DBSNAK");
    return;
  }
  std::vector<double> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  if (repeats) {
    expect_report(out, "TERMINAL", 5, "DB2NAK");
  } else {
    expect(out.reports.empty() && !out.ended, "the knot rule reported on distinct abscissae");
  }
}

// The knot rule's sequence must be the not-a-knot sequence of the sorted data.
void check_knots(const std::vector<double>& x, int k, const std::vector<double>& t) {
  std::vector<double> s = x;
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  for (int j = 0; j < k; ++j) {
    expect(t[static_cast<std::size_t>(j)] == s[0], "first knots differ from the first abscissa");
    // Just beyond the last abscissa (a subnormal one may keep its value).
    double last = t[n + static_cast<std::size_t>(j)];
    bool tiny = std::fabs(s[n - 1]) < 1e-300;
    expect(last > s[n - 1] || (tiny && last == s[n - 1]) || (s[n - 1] == 0 && last > 0),
           "right end knot not beyond the last abscissa");
  }
  for (std::size_t i = static_cast<std::size_t>(k); i < n; ++i) {
    expect(t[i - 1] <= t[i], "interior knots decrease");
  }
}

// The fit's data and knot tests, for finite input: the FATAL codes in the
// order the tests meet them (x before y).
std::vector<int> fit_problems(const std::vector<double>& z, int k, const std::vector<double>& t,
                              int data_code) {
  std::vector<int> problems;
  if (!strictly_increasing(z)) return {data_code};
  const std::size_t n = z.size();
  std::size_t run = 1;
  for (std::size_t i = 0; i + 1 < n + static_cast<std::size_t>(k); ++i) {
    if (t[i + 1] == t[i]) {
      if (++run > static_cast<std::size_t>(k)) return {13};
    } else if (t[i + 1] < t[i]) {
      return {14};
    } else {
      run = 1;
    }
  }
  const std::size_t uk = static_cast<std::size_t>(k);
  if (!(t[0] <= z[0] && z[0] < t[uk])) return {17};
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (!(t[i] < z[i] && z[i] < t[i + uk])) return {15};
  }
  if (!(t[n - 1] < z[n - 1] && z[n - 1] <= t[n - 1 + uk])) return {16};
  return problems;
}

// A finite range a little wider than [a, b] (or around 0 when they are not finite).
std::pair<double, double> span_around(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1e300 || std::fabs(b) > 1e300) {
    return {-1.0, 1.0};
  }
  return {std::min(a, b) - 1, std::max(a, b) + 1};
}

// Arbitrary knots for the fit itself: sorted values around the data,
// possibly with runs, or for order 1 a sequence that meets the conditions.
std::vector<double> own_knots(FuzzedDataProvider& in, const std::vector<double>& z, int k) {
  const std::size_t count = z.size() + static_cast<std::size_t>(std::max(k, 0));
  std::vector<double> t(count);
  if (k == 1 && in.ConsumeBool() && !z.empty()) {
    t[0] = z[0];
    for (std::size_t i = 1; i < z.size(); ++i) t[i] = 0.5 * (z[i - 1] + z[i]);
    t[z.size()] = z.back() + 1.0;
    return t;
  }
  const auto [lo, hi] = span_around(z.empty() ? 0 : z.front(), z.empty() ? 1 : z.back());
  for (double& v : t) v = in.ConsumeFloatingPointInRange(lo, hi);
  if (in.ConsumeBool()) std::sort(t.begin(), t.end());
  return t;
}

struct Problem {
  int nx, ny, kx, ky, ldf;
  std::vector<double> x, y, f, xknot, yknot;
};

bool same_bits(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

void check_model_build(StdoutCapture& capture, const Problem& p, const std::vector<double>& coef) {
  const std::size_t nx = static_cast<std::size_t>(p.nx), ny = static_cast<std::size_t>(p.ny);
  const std::size_t nxk = nx + static_cast<std::size_t>(p.kx);
  const std::size_t nyk = ny + static_cast<std::size_t>(p.ky);
  auto grid =
      std::make_shared<zolvek::grid::Grid>(zolvek::grid::grid_of({p.nx, p.ny, 0.0, 0.0, 1.0, 1.0}));
  std::copy(p.x.begin(), p.x.end(), grid->XAXIS.data());
  std::copy(p.y.begin(), p.y.end(), grid->YAXIS.data());
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid->FGRID[i + nx * j] = p.f[i + static_cast<std::size_t>(p.ldf) * j];
    }
  }
  zolvek::spline::Model model;
  CallResult built =
      call(capture, [&] { model = zolvek::spline::INTERPOL_2D(std::move(grid), p.kx, p.ky); });
  expect(!built.ended, "INTERPOL_2D ended the run where the same steps did not");
  expect(model.XKNOT.size() == nxk && model.YKNOT.size() == nyk && model.XYCOEF.size() == nx * ny,
         "INTERPOL_2D built a model of other sizes than the grid's and the orders'");
  expect(same_bits(model.XKNOT.data(), p.xknot.data(), nxk) &&
             same_bits(model.YKNOT.data(), p.yknot.data(), nyk) &&
             same_bits(model.XYCOEF.data(), coef.data(), nx * ny),
         "INTERPOL_2D built another model than its three steps");
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::intercept_ends();
  return 0;
}

namespace zolvek::fuzz {
namespace {

// Points evaluated one by one: their values and what they printed.
struct Points {
  std::vector<double> x, y, values;
  std::string text;
};

// The batch evaluation of the same points, by the surface's own way and by
// each vector width that the processor has, must give the one-point values
// bit for bit and print the same reports in the same order.
void check_batches(StdoutCapture& capture, const Problem& p, const std::vector<double>& coef,
                   const Points& points) {
  using namespace spline;
  const Surface surface(p.nx, p.ny, p.kx, p.ky, p.xknot, p.yknot, coef);
  const std::size_t n = points.x.size();
  auto compare = [&](const char* way, auto evaluate) {
    std::vector<double> out(n, -1.0);
    SearchHint hint;
    CallResult at = call(capture, [&] { evaluate(out, hint); });
    expect(!at.ended, "a batch evaluation ended the run");
    expect(capture.text() == points.text,
           std::string(way) + ": the reports differ from those of the points one by one");
    for (std::size_t i = 0; i < n; ++i) {
      if (std::bit_cast<std::uint64_t>(out[i]) != std::bit_cast<std::uint64_t>(points.values[i])) {
        defect(std::string(way) + ": the value at (" + std::to_string(points.x[i]) + ", " +
               std::to_string(points.y[i]) + ") differs from the one-point value");
      }
    }
  };
  compare("Surface::values", [&](std::vector<double>& out, SearchHint& hint) {
    surface.values(points.x, points.y, out, hint);
  });
  if (p.kx != 3 || p.ky != 3) return;
  for (evaluation::Lanes lanes : evaluation::ALL_LANES) {
    if (!evaluation::supported(lanes)) continue;
    compare("the vector lanes", [&](std::vector<double>& out, SearchHint& hint) {
      evaluation::values_3x3(lanes, points.x, points.y, out, p.xknot, p.yknot, p.nx, p.ny, coef,
                             hint);
    });
  }
}

// The value with its gradient: one point at a time DBS2VL's value bit for
// bit and its reports; the batch over spans, and each vector width that the
// processor has, the one-point results bit for bit with the same reports in
// the same order.
void check_gradient_batches(StdoutCapture& capture, const Problem& p,
                            const std::vector<double>& coef, const Points& points) {
  using namespace spline;
  const std::size_t n = points.x.size();
  std::vector<ValueAndGradient> one(n);
  SearchHint one_hint;
  const CallResult alone = call(capture, [&] {
    for (std::size_t i = 0; i < n; ++i) {
      one[i] = value_and_gradient(points.x[i], points.y[i], p.kx, p.ky, p.xknot, p.yknot, p.nx,
                                  p.ny, coef, one_hint);
    }
  });
  expect(!alone.ended, "a value with its gradient ended the run");
  expect(capture.text() == points.text, "value_and_gradient: the reports differ from DBS2VL's");
  for (std::size_t i = 0; i < n; ++i) {
    expect(same_bits(&one[i].value, &points.values[i], 1),
           "value_and_gradient: the value differs from DBS2VL's");
  }
  auto compare = [&](const char* way, auto evaluate) {
    std::vector<double> value(n, -1.0), dx(n, -1.0), dy(n, -1.0);
    SearchHint hint;
    const CallResult at = call(capture, [&] { evaluate(value, dx, dy, hint); });
    expect(!at.ended, "a batch with gradients ended the run");
    expect(capture.text() == points.text,
           std::string(way) + ": the reports differ from those of the points one by one");
    for (std::size_t i = 0; i < n; ++i) {
      if (!same_bits(&value[i], &one[i].value, 1) || !same_bits(&dx[i], &one[i].dx, 1) ||
          !same_bits(&dy[i], &one[i].dy, 1)) {
        defect(std::string(way) + ": the value or gradient at (" + std::to_string(points.x[i]) +
               ", " + std::to_string(points.y[i]) + ") differs from the one-point one");
      }
    }
  };
  using Out = std::vector<double>;
  compare("values_and_gradients", [&](Out& value, Out& dx, Out& dy, SearchHint& hint) {
    values_and_gradients(points.x, points.y, value, dx, dy, p.kx, p.ky, p.xknot, p.yknot, p.nx,
                         p.ny, coef, hint);
  });
  if (!evaluation::batch_lanes(p.kx, p.ky, p.nx, p.ny)) return;
  for (evaluation::Lanes lanes : evaluation::ALL_LANES) {
    if (!evaluation::supported(lanes)) continue;
    compare("the vector lanes with gradients", [&](Out& value, Out& dx, Out& dy, SearchHint& hint) {
      evaluation::values_and_gradients_3x3(lanes, points.x, points.y, value, dx, dy, p.xknot,
                                           p.yknot, p.nx, p.ny, coef, hint);
    });
  }
}

}  // namespace
}  // namespace zolvek::fuzz

namespace zolvek::fuzz {
namespace {

// A model of a strip or of a global grid, with holes, checked as the list
// above says.
void check_model_of_any_grid(StdoutCapture& capture, FuzzedDataProvider& in) {
  using namespace spline;
  const int kx = in.ConsumeIntegralInRange(2, 10), ky = in.ConsumeIntegralInRange(2, 10);
  const bool global = in.ConsumeBool();
  const int nx = in.ConsumeIntegralInRange(global ? 2 : kx, 24);
  const int ny = in.ConsumeIntegralInRange(ky, 16);
  const double step = global ? 360.0 / nx : in.ConsumeFloatingPointInRange(0.01, 2.0);
  const double west = in.ConsumeFloatingPointInRange(-400.0, 400.0);
  const grid::Geometry g{nx, ny, -10.0, west, step, 0.5};
  std::vector<double> values(g.nodes());
  for (double& v : values) v = in.ConsumeFloatingPointInRange(-100.0, 100.0);
  for (int h = in.ConsumeIntegralInRange(0, 4); h > 0; --h) {
    values[in.ConsumeIntegralInRange<std::size_t>(0, values.size() - 1)] = std::nan("");
  }
  const std::vector<double> f = values;
  const auto grid =
      std::make_shared<grid::Grid>(grid::grid_of(g, std::move(values), global ? nx : 0));
  Model one, three;
  const CallResult built = call(capture, [&] {
    one = INTERPOL_2D(grid, kx, ky, 1);
    three = INTERPOL_2D(grid, kx, ky, 3);
  });
  expect(!built.ended && built.reports.empty(), "a model of an even grid gave a report");
  expect(one.XYCOEF.size() == three.XYCOEF.size() &&
             same_bits(one.XYCOEF.data(), three.XYCOEF.data(), one.XYCOEF.size()),
         "the fit on three threads differs from the fit on one");
  const Surface s(one);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double v = s(grid->XAXIS[i], grid->YAXIS[j]);
      const double node = f[i + static_cast<std::size_t>(nx) * j];
      if (std::isnan(node)) {
        expect(std::isnan(v), "a hole node has a value");
      } else {
        expect(std::isnan(v) || std::fabs(v - node) <= 1e-6, "a node's value is not its datum");
      }
    }
  }
  const double east = global ? 1e4 : grid->XAXIS[static_cast<std::size_t>(nx - 1)];
  const double low = global ? -1e4 : west;
  std::vector<double> x, y;
  for (int k = in.ConsumeIntegralInRange(0, 40); k > 0; --k) {
    x.push_back(in.ConsumeFloatingPointInRange(low, east));
    y.push_back(in.ConsumeFloatingPointInRange(-10.0, -10.0 + 0.5 * (ny - 1)));
  }
  std::vector<double> out(x.size());
  SearchHint hint, other;
  const CallResult batch = call(capture, [&] { s.values(x, y, out, hint); });
  expect(!batch.ended && batch.reports.empty(), "a point inside the domain gave a report");
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double v = s(x[i], y[i], other);
    expect(same_bits(&v, &out[i], 1), "the batch differs from the one-point value");
    if (!global) continue;
    const double turned = s(x[i] + 360.0, y[i], other);
    expect(std::isnan(v) == std::isnan(turned) && !(std::fabs(v - turned) > 1e-6),
           "longitudes a turn apart differ");
  }
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  using namespace zolvek::spline;
  static StdoutCapture capture;
  FuzzedDataProvider in(data, size);
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    check_model_of_any_grid(capture, in);
    return 0;
  }

  const bool well_spaced = in.ConsumeBool();
  const bool rule_knots = in.ConsumeIntegralInRange(0, 7) != 0;
  Problem p;
  p.nx = in.ConsumeIntegralInRange(-1, MAX_COUNT);
  p.ny = in.ConsumeIntegralInRange(-1, MAX_COUNT);
  p.kx = in.ConsumeIntegralInRange(-1, MAX_ORDER);
  p.ky = in.ConsumeIntegralInRange(-1, MAX_ORDER);
  p.x = axis(in, p.nx, well_spaced);
  p.y = axis(in, p.ny, well_spaced);
  const int nx = std::max(p.nx, 0);
  const int ny = std::max(p.ny, 0);
  p.ldf = nx + (in.ConsumeIntegralInRange(0, 15) == 0 ? -1 : in.ConsumeIntegralInRange(0, 2));
  p.f.resize(static_cast<std::size_t>(std::max(p.ldf, 0)) * static_cast<std::size_t>(ny));
  for (double& v : p.f) {
    v = well_spaced ? in.ConsumeFloatingPointInRange(-100.0, 100.0)
                    : in.ConsumeFloatingPoint<double>();
  }
  const std::size_t xknots = static_cast<std::size_t>(std::max(nx + p.kx, 0));
  const std::size_t yknots = static_cast<std::size_t>(std::max(ny + p.ky, 0));

  if (rule_knots) {
    p.xknot.assign(xknots, 0.0);
    p.yknot.assign(yknots, 0.0);
    CallResult ox = call(capture, [&] { DBSNAK(p.nx, p.x, p.kx, p.xknot); });
    check_knot_rule(ox, p.nx, p.x, p.kx);
    if (ox.ended) return 0;
    CallResult oy = call(capture, [&] { DBSNAK(p.ny, p.y, p.ky, p.yknot); });
    check_knot_rule(oy, p.ny, p.y, p.ky);
    if (oy.ended) return 0;
    if (all_finite(p.x)) check_knots(p.x, p.kx, p.xknot);
    if (all_finite(p.y)) check_knots(p.y, p.ky, p.yknot);
  } else {
    p.xknot = own_knots(in, p.x, p.kx);
    p.yknot = own_knots(in, p.y, p.ky);
    p.xknot.resize(xknots);
    p.yknot.resize(yknots);
  }

  std::vector<double> coef(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  CallResult fit = call(capture, [&] {
    DBS2IN(p.nx, p.x, p.ny, p.y, p.f, p.ldf, p.kx, p.ky, p.xknot, p.yknot, coef);
  });

  // Argument tests: orders, then (when both pass) counts, then LDF.
  if (p.kx < 1) {
    expect_report(fit, "TERMINAL", 17, "DBS2IN",
                  "The order of the spline in the X direction must be at least 1 while KXORD = " +
                      num(p.kx) + " is given.");
  }
  if (p.ky < 1) {
    expect_report(fit, "TERMINAL", 18, "DBS2IN",
                  "The order of the spline in the Y direction must be at least 1 while KYORD = " +
                      num(p.ky) + " is given.");
  }
  const bool orders_ok = p.kx >= 1 && p.ky >= 1;
  if (orders_ok && p.nx < p.kx) expect_report(fit, "TERMINAL", 3, "DBS2IN");
  if (orders_ok && p.ny < p.ky) expect_report(fit, "TERMINAL", 4, "DBS2IN");
  if (!orders_ok || p.nx < p.kx || p.ny < p.ky) {
    expect(fit.ended, "the fit went on after a TERMINAL report");
    return 0;
  }
  if (p.ldf < p.nx) {
    expect_report(
        fit, "TERMINAL", 5, "DB22IN",
        "The leading dimension of FDATA must be at least as large as NXDATA while LDF = " +
            num(p.ldf) + " and NXDATA = " + num(p.nx) + " are given.");
    expect(fit.ended, "the fit went on after a TERMINAL report");
    return 0;
  }
  const bool finite =
      all_finite(p.x) && all_finite(p.y) && all_finite(p.xknot) && all_finite(p.yknot);
  if (finite) {
    // Of the FATAL problems only the last one met is printed: the data
    // tests come first (x, then y); the knot tests only when they pass.
    std::vector<int> px = fit_problems(p.x, p.kx, p.xknot, 6);
    std::vector<int> py = fit_problems(p.y, p.ky, p.yknot, 7);
    bool data_bad = (!px.empty() && px[0] == 6) || (!py.empty() && py[0] == 7);
    std::optional<int> last;
    if (data_bad) {
      last = !py.empty() && py[0] == 7 ? 7 : 6;
    } else if (!py.empty()) {
      last = py[0];
    } else if (!px.empty()) {
      last = px[0];
    }
    if (last) {
      expect_report(fit, "FATAL", *last, "DBS2IN");
      expect(fit.ended, "the fit went on after a FATAL report");
      return 0;
    }
    expect(!fit.ended, "the fit ended on data and knots that pass every test");
  }
  if (fit.ended) return 0;
  for (const Report& r : fit.reports) {
    expect(r.code == 1 || r.code == 2, "unexpected WARNING of the fit");
  }

  // The same build on a grid value: INTERPOL_2D must give the same knots
  // and coefficients.
  if (rule_knots) check_model_build(capture, p, coef);

  // Evaluation at the nodes.
  const bool reproduce =
      finite && well_spaced && rule_knots && fit.reports.empty() && all_finite(p.f);
  // Rounding at the nodes is of the size of the coefficients (which grow with
  // the collocation matrices' condition), a few times per order.
  double scale = 0;
  for (int j = 0; j < p.ny; ++j) {
    for (int i = 0; i < p.nx; ++i) scale = std::max(scale, std::fabs(p.f[i + p.ldf * j]));
  }
  for (double c : coef) scale = std::max(scale, std::fabs(c));
  const double tolerance = 4.0 * (p.kx + p.ky) * 0x1p-52 * scale;
  for (int j = 0; j < p.ny; ++j) {
    for (int i = 0; i < p.nx; ++i) {
      double v = 0;
      CallResult at = call(capture, [&] {
        v = DBS2VL(p.x[i], p.y[j], p.kx, p.ky, p.xknot, p.yknot, p.nx, p.ny, coef);
      });
      expect(!at.ended, "evaluation at a node ended the run");
      if (!reproduce) continue;
      expect(at.reports.empty(), "evaluation at a node gave a report");
      if (std::fabs(v - p.f[i + p.ldf * j]) > tolerance) {
        defect("the surface misses the data at node (" + num(i + 1) + ", " + num(j + 1) +
               ") of a " + num(p.nx) + " x " + num(p.ny) + " grid, orders " + num(p.kx) + " x " +
               num(p.ky) + ": " + std::to_string(v) + " instead of " +
               std::to_string(p.f[i + p.ldf * j]));
      }
    }
  }

  // Evaluation at arbitrary points, and with bad orders or counts.
  const auto [xlo, xhi] = span_around(p.xknot.front(), p.xknot.back());
  const auto [ylo, yhi] = span_around(p.yknot.front(), p.yknot.back());
  Points points;
  for (int point = 0; point < 64 && in.remaining_bytes() > 0; ++point) {
    const int kind = in.ConsumeIntegralInRange(0, 15);
    double px = kind == 0 ? std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>())
                          : in.ConsumeFloatingPointInRange(xlo, xhi);
    double py = kind == 1 ? std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>())
                          : in.ConsumeFloatingPointInRange(ylo, yhi);
    // On a knot, where intervals meet.
    if (kind == 6 && !p.xknot.empty())
      px = p.xknot[in.ConsumeIntegralInRange<std::size_t>(0, p.xknot.size() - 1)];
    if (kind == 7 && !p.yknot.empty())
      py = p.yknot[in.ConsumeIntegralInRange<std::size_t>(0, p.yknot.size() - 1)];
    int kx = p.kx, ky = p.ky, ncx = p.nx, ncy = p.ny;
    if (kind == 2) kx = in.ConsumeIntegralInRange(-1, 0);
    if (kind == 3) ky = in.ConsumeIntegralInRange(-1, 0);
    if (kind == 4) ncx = in.ConsumeIntegralInRange(0, p.kx - 1);
    if (kind == 5) ncy = in.ConsumeIntegralInRange(0, p.ky - 1);
    double v = 0;
    CallResult at =
        call(capture, [&] { v = DBS2VL(px, py, kx, ky, p.xknot, p.yknot, ncx, ncy, coef); });
    if (kind < 2 || kind > 5) {
      points.x.push_back(px);
      points.y.push_back(py);
      points.values.push_back(v);
      points.text += capture.text();
    }
    if (kx < 1 || ky < 1) {
      if (kx < 1) expect_report(at, "TERMINAL", 1, "DBS2VL");
      if (ky < 1) expect_report(at, "TERMINAL", 2, "DBS2VL");
      expect(at.ended, "evaluation went on after a TERMINAL report");
      return 0;
    }
    if (ncx < kx || ncy < ky) {
      if (ncx < kx) expect_report(at, "TERMINAL", 3, "DB22VL");
      if (ncy < ky) expect_report(at, "TERMINAL", 4, "DB22VL");
      expect(at.ended, "evaluation went on after a TERMINAL report");
      return 0;
    }
    expect(!at.ended, "evaluation of a point ended the run");
    const bool x_in = px >= p.xknot[p.kx - 1] && px <= p.xknot[p.nx];
    const bool y_in = py >= p.yknot[p.ky - 1] && py <= p.yknot[p.ny];
    if (!x_in) {
      expect(at.reports.size() == 1 && has(at, "WARNING", 1, "DBS2VL") && v == 0.0,
             "a point outside in x did not get WARNING 1 and 0.0 alone");
    } else if (!y_in) {
      expect(at.reports.size() == 1 && has(at, "WARNING", 2, "DBS2VL") && v == 0.0,
             "a point outside in y did not get WARNING 2 and 0.0 alone");
    } else {
      expect(at.reports.empty(), "a point inside the domain got a report");
      if (reproduce) expect(std::isfinite(v), "a point inside the domain has no finite value");
    }
  }
  check_batches(capture, p, coef, points);
  check_gradient_batches(capture, p, coef, points);
  return 0;
}
