// The Python module zolvek: the library's surface over NumPy arrays. The
// coordinates are broadcast and converted to aligned, native float64 by
// NumPy, then read in place (or gathered through their strides) by the
// library's batch call, on several threads for large arrays, with the GIL
// released. Loads and builds release the GIL too.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <zolvek/zolvek.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "cli/threads.h"

namespace py = pybind11;

namespace {

// Points below which one more thread does not pay for its start.
constexpr std::size_t MIN_POINTS_PER_THREAD = std::size_t{1} << 16;
// Points gathered at a time from coordinates that are not contiguous.
constexpr std::size_t GATHER_POINTS = 1024;

// One coordinate array as the evaluation reads it: float64 elements over the
// result's shape at byte strides (0 along broadcast axes), or contiguous.
struct Coordinates {
  // Borrowed from a NumPy array, which must stay alive for as long as these coordinates are read.
  const char* data;
  // One signed entry per axis of the result's shape: a reversed float64 array has stride -8, a
  // broadcast axis 0.
  std::vector<py::ssize_t> strides;
  // True when the elements lie in C order without gaps, so that a flat index of the result is also
  // an index into data.
  bool contiguous;
};

// Walks the elements of Coordinates in C order from a flat index.
class Cursor {
 public:
  // Splits flat into one index per axis, last axis first: flat 4 in the shape (2, 3) gives column
  // 4 % 3 = 1, then row 4 / 3 = 1. Each extent is a divisor, so none may be 0; surface_call skips
  // empty results. The cursor keeps views of the shape and of c.strides, so both must outlive it.
  Cursor(const Coordinates& c, std::span<const py::ssize_t> shape, std::size_t flat)
      : shape_(shape), strides_(c.strides), index_(shape.size()), at_(c.data) {
    for (std::size_t d = shape.size(); d-- > 0;) {
      const auto extent = static_cast<std::size_t>(shape[d]);
      index_[d] = static_cast<py::ssize_t>(flat % extent);
      flat /= extent;
      at_ += index_[d] * strides_[d];
    }
  }

  // Returns the current element and moves on like an odometer. With shape (2, 3) and strides (24,
  // 8), the step from (0, 2) at byte 16 goes to 24, finds column 3 past the end, takes back 3 * 8,
  // and then adds the row stride 24, arriving at (1, 0).
  double next() {
    double value;
    // The position is a byte address, so the double is put together by copying its bytes.
    std::copy_n(at_, sizeof value, reinterpret_cast<char*>(&value));
    for (std::size_t d = shape_.size(); d-- > 0;) {
      at_ += strides_[d];
      if (++index_[d] < shape_[d]) break;
      // index_[d] equals the extent here, so this undoes the whole run along the axis before the
      // next outer axis advances.
      at_ -= index_[d] * strides_[d];
      index_[d] = 0;
    }
    return value;
  }

 private:
  std::span<const py::ssize_t> shape_;
  std::span<const py::ssize_t> strides_;
  // The position per axis of the element that next() returns next.
  std::vector<py::ssize_t> index_;
  // Kept equal to the data pointer plus the sum of index_[d] * strides_[d]; both must change
  // together.
  const char* at_;
};

// The results of the points [begin, end) of the result through
// batch(lat, lon, begin), which evaluates the points of the spans lat and lon
// into the results from `begin` on.
template <typename Batch>
void evaluate_range(const Coordinates& lat, const Coordinates& lon,
                    std::span<const py::ssize_t> shape, Batch& batch, std::size_t begin,
                    std::size_t end) {
  if (lat.contiguous && lon.contiguous) {
    const std::size_t n = end - begin;
    batch(std::span(reinterpret_cast<const double*>(lat.data) + begin, n),
          std::span(reinterpret_cast<const double*>(lon.data) + begin, n), begin);
    return;
  }
  Cursor lat_at(lat, shape, begin), lon_at(lon, shape, begin);
  std::array<double, GATHER_POINTS> lat_buffer, lon_buffer;
  for (std::size_t k = begin; k < end; k += GATHER_POINTS) {
    const std::size_t n = std::min(GATHER_POINTS, end - k);
    for (std::size_t i = 0; i < n; ++i) {
      lat_buffer[i] = lat_at.next();
      lon_buffer[i] = lon_at.next();
    }
    batch(std::span<const double>(lat_buffer).first(n),
          std::span<const double>(lon_buffer).first(n), k);
  }
}

// All n points, on up to `threads` threads (the calling one included).
template <typename Batch>
void evaluate(const Coordinates& lat, const Coordinates& lon, std::span<const py::ssize_t> shape,
              std::size_t n, Batch batch, std::size_t threads) {
  const std::size_t workers = std::clamp<std::size_t>(n / MIN_POINTS_PER_THREAD, 1, threads);
  const std::size_t chunk = (n + workers - 1) / workers;
  std::vector<std::jthread> others;
  others.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) {
    const std::size_t begin = std::min(n, w * chunk), end = std::min(n, begin + chunk);
    others.emplace_back([&, begin, end] { evaluate_range(lat, lon, shape, batch, begin, end); });
  }
  evaluate_range(lat, lon, shape, batch, 0, std::min(n, chunk));
}

// The threads of a call: `threads` when given, else as the programs count
// them (ZOLVEK_THREADS when it is set, a bad one refused with the programs'
// words; else the cores of the process's CPU affinity).
std::size_t thread_count(std::optional<long> threads) {
  if (threads) {
    if (*threads < 1)
      throw py::value_error("threads must be at least 1, not " + std::to_string(*threads));
    return static_cast<std::size_t>(*threads);
  }
  const std::optional<std::size_t> setting = zolvek::cli::threads_setting();
  if (!setting) return static_cast<std::size_t>(zolvek::cli::affinity_cores());
  if (*setting == 0) throw py::value_error(std::string(zolvek::cli::THREADS_SETTING_ERROR));
  return *setting;
}

// Raises TypeError with a text such as "latitudes must be real numbers, not complex128". Being
// noreturn, it lets callers go on without a branch for the refused case.
[[noreturn]] void refuse(const char* name, const std::string& what) {
  throw py::type_error(std::string(name) + " must be real numbers, not " + what);
}

// The Python objects that real_of tells apart: NumPy's scalars (of
// numpy.generic) and pandas' missing value pandas.NA (None where pandas is
// not loaded, so that no pandas.NA exists).
struct Kinds {
  py::object numpy_scalar;
  py::object pandas_na;
};

Kinds kinds() {
  const py::object pandas = py::module_::import("sys").attr("modules").attr("get")("pandas");
  return {py::module_::import("numpy").attr("generic"),
          pandas.is_none() ? py::none() : py::getattr(pandas, "NA", py::none())};
}

// A Python object as a real number, with Python's own errors (TypeError,
// OverflowError for an integer beyond the double range); texts and complex
// numbers, which float() or NumPy would also take, are refused. None is NaN,
// as NumPy converts it, and so is pandas.NA (the missing value of pandas'
// nullable columns, which NumPy turns into objects).
double real_of(const py::handle& x, const char* name, const Kinds& kinds) {
  if (x.is_none() || x.is(kinds.pandas_na)) return std::numeric_limits<double>::quiet_NaN();
  PyObject* p = x.ptr();
  const bool refused =
      py::isinstance(x, kinds.numpy_scalar)
          ? std::string_view("biuf").find(x.attr("dtype").attr("kind").cast<std::string>()) ==
                std::string_view::npos
          : PyUnicode_Check(p) || PyBytes_Check(p) || PyByteArray_Check(p) || PyComplex_Check(p);
  if (refused) refuse(name, py::str(py::type::handle_of(x).attr("__name__")).cast<std::string>());
  const double value = PyFloat_AsDouble(p);
  if (value == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return value;
}

// An object array's elements as float64, each through real_of.
py::array reals_of_objects(const py::array& a, const char* name) {
  py::array_t<double> reals(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
  double* out = reals.mutable_data();
  const Kinds of = kinds();
  for (const py::handle item : a.attr("flat")) *out++ = real_of(item, name, of);
  return reals;
}

// x as an aligned float64 array in the machine's byte order: real numbers of
// any NumPy type, a sequence of them or Python numbers; complex numbers,
// texts and dates are refused. A misaligned or byte-swapped array is copied.
py::array as_float64(const py::handle& x, const char* name) {
  const py::module_ np = py::module_::import("numpy");
  const py::object float64 = np.attr("float64");
  const py::array a = np.attr("asarray")(x);
  if (a.dtype().kind() == 'O') return reals_of_objects(a, name);
  if (!np.attr("can_cast")(a.dtype(), float64, "same_kind").cast<bool>()) {
    refuse(name, py::str(a.dtype()).cast<std::string>());
  }
  return np.attr("require")(a, float64, "A");
}

// Copies the strides but borrows the data, so that the evaluation needs no Python object once the
// GIL is released. The array must outlive the returned value.
Coordinates coordinates_of(const py::array& a) {
  const bool contiguous = (a.flags() & py::array::c_style) != 0;
  return {static_cast<const char*>(a.data()),
          std::vector<py::ssize_t>(a.strides(), a.strides() + a.ndim()), contiguous};
}

// Picks the arguments for the scalar path of surface_call. Python's bool passes as an int and
// numpy.float64 as a float; a numpy.float32 does not and takes the array path, which gives a
// numpy.float32 in the end too.
bool is_number(const py::handle& x) {
  return PyFloat_Check(x.ptr()) || PyLong_Check(x.ptr());
}

// The points of a call: the coordinates as float64 broadcast against each
// other, and their shape.
struct Broadcast {
  py::array lat;
  py::array lon;
  std::vector<py::ssize_t> shape;
};

Broadcast broadcast(const py::handle& lat_in, const py::handle& lon_in) {
  const py::module_ np = py::module_::import("numpy");
  const py::array lat_any = as_float64(lat_in, "latitudes"),
                  lon_any = as_float64(lon_in, "longitudes");
  const py::tuple shape = np.attr("broadcast_shapes")(lat_any.attr("shape"), lon_any.attr("shape"));
  return {np.attr("broadcast_to")(lat_any, shape), np.attr("broadcast_to")(lon_any, shape),
          shape.cast<std::vector<py::ssize_t>>()};
}

// The flat storage of a result array.
template <typename T>
std::span<T> flat(py::array_t<T>& a) {
  return {a.mutable_data(), static_cast<std::size_t>(a.size())};
}

// The array, or its element for a result of no dimensions.
template <typename T>
py::object result_of(const py::array_t<T>& a) {
  if (a.ndim() == 0) return a[py::tuple()];
  return a;
}

py::object surface_call(const zolvek::Surface& surface, const py::handle& lat_in,
                        const py::handle& lon_in, std::optional<long> threads) {
  const std::size_t thread_limit = thread_count(threads);
  if (is_number(lat_in) && is_number(lon_in)) {
    const Kinds of = kinds();
    const std::optional<float> value =
        surface.value(real_of(lat_in, "latitudes", of), real_of(lon_in, "longitudes", of));
    return py::module_::import("numpy").attr("float32")(
        value.value_or(std::numeric_limits<float>::quiet_NaN()));
  }
  const Broadcast points = broadcast(lat_in, lon_in);
  py::array_t<float> result(points.shape);
  if (result.size() > 0) {
    const Coordinates lat_c = coordinates_of(points.lat), lon_c = coordinates_of(points.lon);
    const std::span<float> out = flat(result);
    const py::gil_scoped_release unlocked;
    evaluate(
        lat_c, lon_c, points.shape, out.size(),
        [&](std::span<const double> lat, std::span<const double> lon, std::size_t at) {
          surface.values(lat, lon, out.subspan(at, lat.size()));
        },
        thread_limit);
  }
  return result_of(result);
}

// The two results of a point that surface.gradient or surface.deflection
// gives, as a pair of float64 arrays of the broadcast shape (or of
// numpy.float64 for two scalars), NaN where there is no result. Pair is
// zolvek::Gradient or zolvek::Deflection.
template <typename Pair>
py::tuple surface_pair(const zolvek::Surface& surface, const py::handle& lat_in,
                       const py::handle& lon_in, std::optional<long> threads) {
  const std::size_t thread_limit = thread_count(threads);
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr bool GRADIENT = std::is_same_v<Pair, zolvek::Gradient>;
  if (is_number(lat_in) && is_number(lon_in)) {
    const Kinds of = kinds();
    const double lat = real_of(lat_in, "latitudes", of), lon = real_of(lon_in, "longitudes", of);
    const py::object float64 = py::module_::import("numpy").attr("float64");
    if constexpr (GRADIENT) {
      const zolvek::Gradient g = surface.gradient(lat, lon).value_or(zolvek::Gradient{NaN, NaN});
      return py::make_tuple(float64(g.dlat), float64(g.dlon));
    } else {
      const zolvek::Deflection d =
          surface.deflection(lat, lon).value_or(zolvek::Deflection{NaN, NaN});
      return py::make_tuple(float64(d.xi), float64(d.eta));
    }
  }
  const Broadcast points = broadcast(lat_in, lon_in);
  py::array_t<double> first(points.shape), second(points.shape);
  if (first.size() > 0) {
    const Coordinates lat_c = coordinates_of(points.lat), lon_c = coordinates_of(points.lon);
    const std::span<double> a = flat(first), b = flat(second);
    const py::gil_scoped_release unlocked;
    evaluate(
        lat_c, lon_c, points.shape, a.size(),
        [&](std::span<const double> lat, std::span<const double> lon, std::size_t at) {
          const std::span<double> to_a = a.subspan(at, lat.size()),
                                  to_b = b.subspan(at, lat.size());
          if constexpr (GRADIENT) {
            surface.gradients(lat, lon, to_a, to_b);
          } else {
            surface.deflections(lat, lon, to_a, to_b);
          }
        },
        thread_limit);
  }
  return py::make_tuple(result_of(first), result_of(second));
}

// A path as Python's os functions take it (str, bytes or os.PathLike): its
// bytes, a str encoded with the file system's encoding and its escapes.
std::filesystem::path path_of(const py::handle& path) {
  // PyOS_FSPath returns a new reference, or null with a TypeError set for an object that is not a
  // path.
  const auto named = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
  if (!named) throw py::error_already_set();
  // A bytes path is shared with named, hence borrowed; the encoder returns a new reference, hence
  // stolen. Mixing up the two would upset the reference count.
  const py::bytes bytes =
      PyBytes_Check(named.ptr())
          ? py::reinterpret_borrow<py::bytes>(named)
          : py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(named.ptr()));
  if (!bytes) throw py::error_already_set();
  return std::string(bytes);
}

// Bytes of the system (a path, a report) as os.fsdecode gives them back.
py::str system_text(const std::string& text) {
  // The length is passed on, so a NUL inside the text does not end it. Bytes that do not decode
  // become lone surrogates, which encode back to the same bytes.
  const auto decoded = py::reinterpret_steal<py::str>(
      PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<py::ssize_t>(text.size())));
  if (!decoded) throw py::error_already_set();
  return decoded;
}

zolvek::Surface from_file(const py::handle& path) {
  // The path is converted first because that needs the GIL. A GridError thrown by the load takes
  // the GIL back while unwinding, so it is held again when the exception is translated.
  const std::filesystem::path file = path_of(path);
  // The load may wait on its file (a FIFO fed by another Python thread).
  const py::gil_scoped_release unlocked;
  return zolvek::Surface::load(file);
}

// The geometry of a 6-tuple (columns, rows, lat0, lon0, dlat, dlon), or of a
// 5-tuple whose dlon is dlat.
zolvek::Geometry geometry_of(const py::handle& given) {
  const py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(given));
  if (t.size() != 5 && t.size() != 6) {
    throw py::value_error("geometry must be (columns, rows, lat0, lon0, dlat[, dlon])");
  }
  const double dlat = t[4].cast<double>();
  return {t[0].cast<std::size_t>(),
          t[1].cast<std::size_t>(),
          t[2].cast<double>(),
          t[3].cast<double>(),
          dlat,
          t.size() == 6 ? t[5].cast<double>() : dlat};
}

py::tuple geometry_tuple(const zolvek::Geometry& g) {
  return py::make_tuple(g.columns, g.rows, g.lat0, g.lon0, g.dlat, g.dlon);
}

zolvek::Orders orders_of(const py::handle& given) {
  const py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(given));
  if (t.size() != 2) throw py::value_error("orders must be (kx, ky)");
  return {t[0].cast<int>(), t[1].cast<int>()};
}

// The program's geometry, which from_values takes when given none.
zolvek::Geometry program_geometry() {
  return {zolvek::GRID_COLUMNS, zolvek::GRID_ROWS, 40.0, -10.0, double{0.025f}, double{0.025f}};
}

zolvek::Surface open_model(const py::handle& path, const py::handle& orders, int band,
                           const py::handle& geometry) {
  zolvek::LoadOptions options;
  options.orders = orders_of(orders);
  options.band = band;
  if (!geometry.is_none()) options.geometry = geometry_of(geometry);
  const std::filesystem::path file = path_of(path);
  const py::gil_scoped_release unlocked;
  try {
    return zolvek::Surface::load(file, options);
  } catch (const std::invalid_argument& refused) {
    throw py::value_error(refused.what());
  }
}

zolvek::Surface from_values_of(const py::handle& values, const py::handle& geometry,
                               const py::handle& orders) {
  const zolvek::Geometry g = geometry.is_none() ? program_geometry() : geometry_of(geometry);
  const py::module_ np = py::module_::import("numpy");
  const py::array grid = np.attr("ascontiguousarray")(as_float64(values, "values"));
  if (grid.ndim() != 2 || static_cast<std::size_t>(grid.shape(0)) != g.rows ||
      static_cast<std::size_t>(grid.shape(1)) != g.columns) {
    throw py::value_error("values must have the grid's shape (" + std::to_string(g.rows) + ", " +
                          std::to_string(g.columns) + "), " + std::to_string(g.rows) +
                          " latitude rows of " + std::to_string(g.columns) + " longitudes, not " +
                          py::str(grid.attr("shape")).cast<std::string>());
  }
  const zolvek::Orders k = orders_of(orders);
  const std::span<const double> numbers(static_cast<const double*>(grid.data()),
                                        static_cast<std::size_t>(grid.size()));
  // Without the GIL: a build takes a while, and may wait behind other threads' loads.
  const py::gil_scoped_release unlocked;
  try {
    if (geometry.is_none() && k == zolvek::Orders{}) return zolvek::Surface::from_values(numbers);
    return zolvek::Surface::from_values(numbers, g, k);
  } catch (const std::invalid_argument& refused) {
    throw py::value_error(refused.what());
  }
}

zolvek::Surface from_values(const py::handle& values) {
  return from_values_of(values, py::none(), py::make_tuple(3, 3));
}

// The grid's values as a (rows, columns) float64 array.
py::array grid_of(const zolvek::Surface& surface) {
  const std::span<const double> grid = surface.grid();
  const zolvek::Geometry g = surface.geometry();
  return py::array_t<double>(
      {static_cast<py::ssize_t>(g.rows), static_cast<py::ssize_t>(g.columns)}, grid.data());
}

// What a surface pickles to: the program's grid of orders 3 x 3 as its
// (160, 560) values alone, as it always has; any other as (values, geometry,
// orders).
py::object state_of(const zolvek::Surface& surface) {
  const zolvek::Orders k = surface.orders();
  if (surface.geometry() == program_geometry() && k == zolvek::Orders{}) return grid_of(surface);
  return py::make_tuple(grid_of(surface), geometry_tuple(surface.geometry()),
                        py::make_tuple(k.longitude, k.latitude));
}

zolvek::Surface surface_of_state(const py::object& state) {
  if (py::isinstance<py::tuple>(state)) {
    const py::tuple t = state;
    if (t.size() != 3) throw py::value_error("a surface's state is (values, geometry, orders)");
    return from_values_of(t[0], t[1], t[2]);
  }
  return from_values(state);
}

py::tuple surface_geometry(const zolvek::Surface& surface) {
  return geometry_tuple(surface.geometry());
}

py::tuple surface_orders(const zolvek::Surface& surface) {
  const zolvek::Orders k = surface.orders();
  return py::make_tuple(k.longitude, k.latitude);
}

// A GridError class that is also the OSError class `os_error`, in module m.
PyObject* derived_grid_error(py::module_& m, const char* name, PyObject* grid_error,
                             PyObject* os_error, const char* doc) {
  // The exception constructor takes the dotted form "module.class" and splits it into the module's
  // and the class's name.
  const std::string qualified = std::string("zolvek.") + name;
  // GridError comes first, so its attributes are looked up before those of the OSError class.
  const py::tuple bases = py::make_tuple(py::handle(grid_error), py::handle(os_error));
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
  if (type == nullptr) throw py::error_already_set();
  m.add_object(name, type);
  return type;  // the module's for as long as the process runs
}

constexpr const char* MODULE_DOC =
    R"(Values of the zolvek spline surface at points of its grid window.

zolvek loads the tool's grid (560 x 160 values from 40 N, 10 W, 0.025 degrees
apart), fits the same interpolating spline surface (order 3 x 3) as the
zolvek program and evaluates it at (latitude, longitude) points: the values
are bit for bit the program's answers before it rounds them to 3 decimals.

    import zolvek
    surface = zolvek.Surface.from_file("ZOLVEK.dat")  # raises zolvek.GridError
    surface = zolvek.Surface.from_values(values)      # a (160, 560) array of the grid
    surface(40.5, -5.25)                  # a numpy.float32: 53.962 on the example grid
    surface(lat_array, lon_array)         # a float32 array, NaN outside the window
    surface(lats[:, None], lons[None, :]) # broadcast like NumPy: a whole mesh
    surface.window                        # the window's bounds

Classes:
    Surface    a loaded grid's surface; call it on points
    Window     the bounds of the grid window (degrees, included)
    GridError  a grid file that cannot be loaded (GridFileNotFoundError and
               GridPermissionError are also FileNotFoundError and
               PermissionError)

Large arrays are evaluated with the GIL released on ZOLVEK_THREADS threads
when it is set, else on every core the process may run on (its CPU
affinity), as the zolvek programs count them; pass threads=1 where other
parallelism (Dask, a thread pool) already fills them.)";

constexpr const char* SURFACE_DOC = R"(The spline surface of a loaded grid.

Load one with Surface.from_file(path) or build one with
Surface.from_values(values), then call it on points:
surface(lat, lon, *, threads=None). A surface is immutable; any number of
Python threads may call one surface at once. A surface pickles with every
protocol (its state is the grid's values, about 0.7 MB), so it can be sent
to other processes, such as Dask's workers, which rebuild the same surface
bit for bit. Surface() and an object made by Surface.__new__ alone have no
surface: using one raises TypeError.)";

constexpr const char* FROM_FILE_DOC = R"(from_file(path) -> Surface

Read the grid file at path (str, bytes or os.PathLike, any name the system
takes) with the zolvek program's reading rules (89,600 numbers, one per
record, latitude rows from south to north, longitudes from west to east
within a row) and build its surface. The GIL is released while the file is
read (which may wait, on a FIFO say) and the surface built, so that neither
holds up other Python threads, their loads included.

Raises GridError when the file cannot be read: its number, message and file
are those of the program's failure report (e.g. 29, "file not found"). A
missing file raises GridFileNotFoundError (also a FileNotFoundError), one
that may not be read GridPermissionError (also a PermissionError).)";

constexpr const char* FROM_VALUES_DOC = R"(from_values(values) -> Surface

Build the surface of the grid's values: a (160, 560) array-like of real
numbers (converted to float64 as coordinates are), 160 latitude rows from
south to north, each of 560 longitudes from west to east, the numbers of a
grid file in its order. The same numbers give the same surface as from_file,
bit for bit. Another shape raises ValueError, values that are not real
numbers TypeError. The GIL is released while the surface is built.)";

constexpr const char* OPEN_DOC =
    R"(open(path, *, orders=(3, 3), band=0, geometry=None) -> Surface

Load any grid file that the zolvek program's -g takes: a text grid (of the
program's geometry, or of geometry = (columns, rows, lat0, lon0, dlat[,
dlon])), or a geoid model file (GTX, ISG, GeoTIFF, NetCDF, BYN, Arc/Info
ASCII) known by its content, band `band` of a file of several, and fit the
surface of orders (kx, ky), each 2 to 10. Raises GridError with the
program's failure number and message when the file cannot be read or
taken, ValueError for orders out of range.)";

constexpr const char* FROM_VALUES_OF_DOC =
    R"(from_values(values, geometry, *, orders=(3, 3)) -> Surface

The surface of orders (kx, ky) through a (rows, columns) array of values,
rows from south to north, on geometry = (columns, rows, lat0, lon0, dlat[,
dlon]) (None: the program's). Raises ValueError for another shape, orders
out of range or fewer nodes than the orders on an axis.)";

constexpr const char* CALL_DOC =
    R"(__call__(lat, lon, *, threads=None) -> numpy.float32 | numpy.ndarray

The surface's values at the points (lat, lon), in degrees, latitude first.

lat and lon are numbers or array-likes of real numbers of any NumPy type
(converted to float64), broadcast against each other like NumPy's operators.
The result is a float32 array of the broadcast shape, or a numpy.float32
when both are scalars. A point outside the window, or with a NaN
coordinate, gets NaN.

threads: the most threads to use, the calling one included; None for the
zolvek programs' count: ZOLVEK_THREADS when it is set (a whole number from
1 to 1024, else ValueError), else the cores the process may run on (its CPU
affinity, os.sched_getaffinity). Only arrays of more than 65,536 points per
thread use more than one.
The GIL is released while the values are computed.)";

constexpr const char* GRADIENT_DOC =
    R"(gradient(lat, lon, *, threads=None) -> tuple[numpy.ndarray, numpy.ndarray]

The surface's exact first derivatives at the points (lat, lon): (dlat,
dlon), its units (metres for a geoid) per degree of latitude and per degree
of longitude, from the derivatives of the spline (not differences of
values). The points are taken as __call__ takes them (threads too); each
result is a float64 array of the broadcast shape, or a numpy.float64 when
both are scalars. A point outside the window, or with a NaN coordinate,
gets NaN, and so does a point whose value is NaN.)";

constexpr const char* DEFLECTION_DOC =
    R"(deflection(lat, lon, *, threads=None) -> tuple[numpy.ndarray, numpy.ndarray]

The deflection of the vertical at the points (lat, lon) in arcseconds:
(xi, eta), north-south and east-west, of a geoid surface in metres above
GRS80: xi = -(dN/dphi) / M and eta = -(dN/dlambda) / (N' cos phi), the
derivatives of gradient() per radian, M and N' the ellipsoid's meridian and
prime-vertical radii of curvature at the point's latitude. The points and
the results as for gradient(); at a pole eta is not defined.)";

constexpr const char* SAMPLE_DOC =
    R"(sample(rows=None, columns=None, *, lat_step=None, lon_step=None)
    -> tuple[numpy.ndarray, numpy.ndarray, numpy.ndarray]

The surface's values on a regular lattice over the window: returns the
latitudes (float64, south to north), the longitudes (float64, west to east)
and the values, a float32 array of shape (len(lat), len(lon)) whose
[i, j] is the value at (lat[i], lon[j]), each the value of __call__ there.

Give each axis either a count, rows or columns (lines from the window's
first bound to its last, both included; one line: the first bound), or a
step in degrees, lat_step or lon_step (lines from the first bound for as
long as they stay inside the window). Raises ValueError for a count of 0, a
step that is not a positive finite number, or neither or both for an axis.
The GIL is released while the values are computed.)";

constexpr const char* WINDOW_DOC =
    R"(The grid window: the bounds lat_min, lat_max, lon_min and lon_max in
degrees, single-precision numbers given as Python floats, all included.
lat_max and lon_max (43.974998... and 3.9750001...) fall just short of the
last node row and column. contains(lat, lon) tells whether a point lies
inside. A window pickles (its state is the four bounds).)";

constexpr const char* CONTAINS_DOC = R"(contains(lat, lon) -> bool

Whether the surface has a value at (lat, lon), in degrees: both within the
bounds, compared exactly with the coordinates as float64 (converted as
__call__ converts them). A NaN coordinate (None, pandas.NA) lies outside.)";

constexpr const char* GRID_ERROR_DOC = R"(A grid file that cannot be loaded.

Attributes:
    number   the failure's number in the zolvek program's reports: 29 file
             not found, 9 permission denied, 43 a bad file name, 24 end of
             file before the last number, 59 a value that is not a number,
             64 a quoted text or a number too large, 39 a read error
    message  the failure's message, e.g. "file not found"
    file     the file's absolute path (its bytes decoded as os.fsdecode does)

str(error) is the whole report, e.g.
"severe (29): file not found, file /data/ZOLVEK.dat", the path's control
characters escaped (\n, \x00, ...) so that it stays one line.

The failures that Python's own file functions raise an OSError for raise a
class derived from both: GridFileNotFoundError (29) and GridPermissionError
(9). Catch GridError for every failure of a grid file.)";

constexpr const char* FILE_NOT_FOUND_DOC =
    R"(A grid file that does not exist (failure 29): a GridError and a FileNotFoundError.)";

constexpr const char* PERMISSION_DOC =
    R"(A grid file that may not be read, or a folder (failure 9): a GridError and a
PermissionError.)";

// The two flags are equal when both or neither are given, and both cases are refused. The number
// itself is not checked here: a count of 0 or a NaN step makes Surface::sample throw
// std::invalid_argument, which pybind11 turns into ValueError.
zolvek::Spacing spacing_of(const std::optional<std::size_t>& count,
                           const std::optional<double>& step, const char* axis) {
  if (count.has_value() == step.has_value()) {
    throw py::value_error(std::string("sample: give either a count or a step for the ") + axis);
  }
  return count ? zolvek::Spacing::count(*count) : zolvek::Spacing::step(*step);
}

// The lattice's latitudes, longitudes and values as arrays over the lattice
// itself, which they keep alive: no copy of the values.
py::tuple surface_sample(const zolvek::Surface& surface, std::optional<std::size_t> rows,
                         std::optional<std::size_t> columns, std::optional<double> lat_step,
                         std::optional<double> lon_step) {
  const zolvek::Spacing lat = spacing_of(rows, lat_step, "latitudes");
  const zolvek::Spacing lon = spacing_of(columns, lon_step, "longitudes");
  // On the heap, so that the arrays made below can take it over and outlive this call.
  auto lattice = std::make_unique<zolvek::Lattice>();
  {
    // The inner block ends the release right after the computation; the capsule and the arrays
    // need the GIL.
    py::gil_scoped_release released;
    *lattice = surface.sample(lat, lon);
  }
  const zolvek::Lattice& l = *lattice;
  // Ownership passes to the capsule, whose deleter frees the lattice. The reference l stays valid,
  // since the object does not move.
  py::capsule owner(lattice.release(), [](void* p) { delete static_cast<zolvek::Lattice*>(p); });
  const auto n_lat = static_cast<py::ssize_t>(l.lat.size());
  const auto n_lon = static_cast<py::ssize_t>(l.lon.size());
  // Each array holds a reference to owner, so the lattice is freed when the last of the three
  // goes. The values are stored row after row, which is NumPy's default order: with 5 longitudes,
  // element [1, 2] is value 1 * 5 + 2 = 7.
  return py::make_tuple(py::array_t<double>(n_lat, l.lat.data(), owner),
                        py::array_t<double>(n_lon, l.lon.data(), owner),
                        py::array_t<float>({n_lat, n_lon}, l.values.data(), owner));
}

// Where the objects of each class come from, for the error of one made otherwise.
template <class T>
constexpr const char* MADE_BY = nullptr;
template <>
constexpr const char* MADE_BY<zolvek::Surface> =
    "make one with Surface.from_file or Surface.from_values";
template <>
constexpr const char* MADE_BY<zolvek::Window> = "take one from a surface's window";

// The TypeError of a self that value_of refuses.
[[noreturn]] void refuse_self(const py::handle& self, const py::handle& type, const char* made_by) {
  const py::object name = type.attr("__name__");
  if (!py::isinstance(self, type)) {
    throw py::type_error(py::str("a zolvek.{} is needed, not {}")
                             .format(name, py::type::handle_of(self).attr("__name__")));
  }
  throw py::type_error(py::str("this zolvek.{} was made by __new__ alone and holds no value: {}")
                           .format(name, made_by));
}

// The C++ value of `self`, an object of the class bound to T. The module's
// functions and unpickling make its objects whole; one made by __new__ alone
// holds no value (pybind11 would give uninitialised memory to a method that
// took it as T), and raises TypeError, as an object of another class does.
template <class T>
const T& value_of(const py::handle& self) {
  const bool whole = py::isinstance<T>(self) && reinterpret_cast<py::detail::instance*>(self.ptr())
                                                    ->get_value_and_holder()
                                                    .holder_constructed();
  if (!whole) refuse_self(self, py::type::of<T>(), MADE_BY<T>);
  return self.cast<const T&>();
}

// f(value, arguments...) as a method of the class bound to T, its self's value
// taken by value_of.
template <class T, class R, class... Args>
auto method(R (*f)(const T&, Args...)) {
  return [f](const py::handle& self, Args... arguments) -> R {
    return f(value_of<T>(self), std::forward<Args>(arguments)...);
  };
}

// __reduce__ of a class that pickles by __getstate__ and __setstate__, the
// same for every protocol: the class's own __new__, then __setstate__ with
// the state. (Protocols 0 and 1 would otherwise make the object through
// copyreg's default, by a base class that pybind11 cannot make: an abort.)
template <class T>
py::tuple reduce(const py::handle& self) {
  value_of<T>(self);
  return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                        py::make_tuple(py::type::handle_of(self)), self.attr("__getstate__")());
}

// The window's bounds, in the order of its repr and of its pickled state.
struct Bound {
  const char* name;
  float zolvek::Window::*member;
  const char* doc;
};
constexpr std::array<Bound, 4> BOUNDS = {{{"lat_min", &zolvek::Window::lat_min, "South bound."},
                                          {"lat_max", &zolvek::Window::lat_max, "North bound."},
                                          {"lon_min", &zolvek::Window::lon_min, "West bound."},
                                          {"lon_max", &zolvek::Window::lon_max, "East bound."}}};

py::tuple bounds_of(const zolvek::Window& window) {
  py::tuple bounds(BOUNDS.size());
  for (std::size_t k = 0; k < BOUNDS.size(); ++k) {
    bounds[k] = py::float_(double{window.*BOUNDS[k].member});
  }
  return bounds;
}

zolvek::Window window_of_bounds(const py::tuple& bounds) {
  if (bounds.size() != BOUNDS.size()) {
    throw py::value_error("a Window's state is its 4 bounds, not " + std::to_string(bounds.size()));
  }
  zolvek::Window window{};
  for (std::size_t k = 0; k < BOUNDS.size(); ++k) {
    window.*BOUNDS[k].member = static_cast<float>(double{py::float_(bounds[k])});
  }
  return window;
}

py::str window_repr(const zolvek::Window& window) {
  const py::tuple bounds = bounds_of(window);
  py::list fields;
  for (std::size_t k = 0; k < BOUNDS.size(); ++k) {
    fields.append(py::str("{}={!r}").format(BOUNDS[k].name, bounds[k]));
  }
  return py::str("Window({})").format(py::str(", ").attr("join")(fields));
}

bool window_contains(const zolvek::Window& window, const py::handle& lat, const py::handle& lon) {
  const Kinds of = kinds();
  return window.contains(real_of(lat, "latitudes", of), real_of(lon, "longitudes", of));
}

zolvek::Window surface_window(const zolvek::Surface& surface) {
  return surface.window();
}

}  // namespace

PYBIND11_MODULE(zolvek, m) {
  py::options options;
  options.disable_function_signatures();
  m.doc() = MODULE_DOC;
  m.attr("__version__") = zolvek::VERSION;

  static py::exception<zolvek::GridError> grid_error(m, "GridError");
  grid_error.doc() = GRID_ERROR_DOC;
  // The failures that Python itself reports with an OSError class of its own
  // raise a GridError class derived from that one too.
  struct Derived {
    int number;
    PyObject* type;
  };
  static const std::array<Derived, 2> derived = {
      Derived{29, derived_grid_error(m, "GridFileNotFoundError", grid_error.ptr(),
                                     PyExc_FileNotFoundError, FILE_NOT_FOUND_DOC)},
      Derived{9, derived_grid_error(m, "GridPermissionError", grid_error.ptr(),
                                    PyExc_PermissionError, PERMISSION_DOC)}};
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const zolvek::GridError& e) {
      PyObject* type = grid_error.ptr();
      for (const Derived& d : derived) {
        if (d.number == e.number()) type = d.type;
      }
      py::object error = py::reinterpret_borrow<py::object>(type)(system_text(e.what()));
      error.attr("number") = e.number();
      error.attr("message") = system_text(e.message());
      error.attr("file") = system_text(e.file());
      PyErr_SetObject(type, error.ptr());
    }
  });

  // Every method and property takes its self's value through value_of.
  py::class_<zolvek::Window> window(m, "Window", WINDOW_DOC);
  for (const Bound& bound : BOUNDS) {
    window.def_property_readonly(
        bound.name,
        [member = bound.member](const py::handle& self) {
          return double{value_of<zolvek::Window>(self).*member};
        },
        bound.doc);
  }
  window.def("contains", method(&window_contains), py::arg("lat"), py::arg("lon"), CONTAINS_DOC)
      .def("__repr__", method(&window_repr))
      .def(py::pickle(method(&bounds_of), &window_of_bounds))
      .def("__reduce__", &reduce<zolvek::Window>);

  py::class_<zolvek::Surface>(m, "Surface", SURFACE_DOC)
      .def_static("from_file", &from_file, py::arg("path"), FROM_FILE_DOC)
      .def_static("from_values", &from_values, py::arg("values"), FROM_VALUES_DOC)
      .def_static("open", &open_model, py::arg("path"), py::kw_only(),
                  py::arg("orders") = py::make_tuple(3, 3), py::arg("band") = 0,
                  py::arg("geometry") = py::none(), OPEN_DOC)
      .def_static("from_values", &from_values_of, py::arg("values"),
                  py::arg("geometry") = py::none(), py::kw_only(),
                  py::arg("orders") = py::make_tuple(3, 3), FROM_VALUES_OF_DOC)
      .def(py::pickle(method(&state_of), &surface_of_state))
      .def("__reduce__", &reduce<zolvek::Surface>)
      .def("__call__", method(&surface_call), py::arg("lat"), py::arg("lon"), py::kw_only(),
           py::arg("threads") = py::none(), CALL_DOC)
      .def("gradient", method(&surface_pair<zolvek::Gradient>), py::arg("lat"), py::arg("lon"),
           py::kw_only(), py::arg("threads") = py::none(), GRADIENT_DOC)
      .def("deflection", method(&surface_pair<zolvek::Deflection>), py::arg("lat"), py::arg("lon"),
           py::kw_only(), py::arg("threads") = py::none(), DEFLECTION_DOC)
      .def("sample", method(&surface_sample), py::arg("rows") = py::none(),
           py::arg("columns") = py::none(), py::kw_only(), py::arg("lat_step") = py::none(),
           py::arg("lon_step") = py::none(), SAMPLE_DOC)
      .def_property_readonly(
          "window", method(&surface_window),
          "The grid window (a Window): the bounds of the points that have a value.")
      .def_property_readonly(
          "geometry", method(&surface_geometry),
          "The grid's (columns, rows, lat0, lon0, dlat, dlon): the south-west node and spacings.")
      .def_property_readonly("orders", method(&surface_orders),
                             "The surface's orders (kx, ky) along longitude and latitude.");
}
