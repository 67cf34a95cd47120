// The models library's entry: the file's kind from its first bytes, its
// reader, the refusal of infinite values; the geometry given on a command
// line.
#include "models/models.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "models/kinds.h"
#include "models/mapped_file.h"

namespace zolvek::models {
namespace {

// An open file descriptor, closed when it goes.
class File {
 public:
  // A failed open does not throw here: it leaves a negative descriptor, and callers must test fd()
  // and read errno before any other call can change it.
  explicit File(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor, and the second destructor would close a number that may
  // by then belong to another file.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The caller's errno comes in by value, so closing the file while the exception unwinds cannot
// alter the cause reported.
[[noreturn]] void refuse_open(const std::filesystem::path& path, int error) {
  const std::string cause = error == ENOENT ? "no such file" : std::strerror(error);
  throw ModelError(ModelError::Reason::cannot_open, path, "cannot be opened: " + cause);
}

// Up to `limit` bytes from the file's beginning, and the file's length.
struct Content {
  // May be shorter than both the limit asked for and `size`, when the file ends early during the
  // read.
  std::vector<unsigned char> bytes;
  std::uintmax_t size = 0;
};

// Seeking to the end gives the length, then the read loop gathers the head piece by piece, since
// one read may return less than asked.
Content read_content(const std::filesystem::path& path, std::size_t limit) {
  const File file(path);
  if (file.fd() < 0) refuse_open(path, errno);
  Content content;
  const off_t end = ::lseek(file.fd(), 0, SEEK_END);
  // Back to the beginning, because the seek to the end moved the offset that read() starts from.
  if (end < 0 || ::lseek(file.fd(), 0, SEEK_SET) != 0) refuse_open(path, errno);
  content.size = static_cast<std::uintmax_t>(end);
  content.bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(content.size, limit)));
  std::size_t done = 0;
  while (done < content.bytes.size()) {
    const ssize_t got = ::read(file.fd(), content.bytes.data() + done, content.bytes.size() - done);
    // A signal cut the call short before it read anything; the same piece is asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse_open(path, errno);
    // The file ended before the length measured above; the resize after the loop drops the unread
    // zeros.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  content.bytes.resize(done);
  return content;
}

// The whole number or the finite number of one field of --geometry.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end must be reached too:
  // "12x" is refused, as are "", " 12" and "+12".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> finite_number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", hence the separate test for a finite value.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Empty fields are kept, so n commas give n + 1 fields: "1,,2" gives "1", "" and "2", and an empty
// text gives one empty field. The views point into `text`, which must outlive them.
std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t comma = text.find(',', at);
    fields.push_back(text.substr(at, comma == std::string_view::npos ? comma : comma - at));
    if (comma == std::string_view::npos) return fields;
    at = comma + 1;
  }
}

}  // namespace

ModelError::ModelError(Reason reason, const std::filesystem::path& path, const std::string& what)
    : std::runtime_error(path.string() + ": " + what), reason_(reason) {}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::gtx:
      return "GTX";
    case Kind::isg:
      return "ISG";
    case Kind::geotiff:
      return "GeoTIFF";
    case Kind::netcdf:
      return "NetCDF";
    case Kind::byn:
      return "BYN";
    case Kind::arc_ascii:
      return "Arc/Info ASCII";
  }
  return "?";
}

bool is_text_grid(const std::filesystem::path& path) {
  try {
    const Content head = read_content(path, detail::HEAD_BYTES);
    // The full length goes along with the head because GTX and BYN are recognised by comparing it
    // with the length their header implies.
    return !detail::kind_of(head.bytes, head.size).has_value();
  } catch (const ModelError&) {
    return true;
  }
}

Raster read_model(const std::filesystem::path& path, const ReadOptions& options) {
  // Opening a folder read-only can succeed, so it is refused here by name rather than by a later,
  // less clear system error.
  if (std::filesystem::is_directory(path)) {
    throw ModelError(ModelError::Reason::cannot_open, path, "is a folder, not a file");
  }
  const Content head = read_content(path, detail::HEAD_BYTES);
  const std::optional<Kind> kind = detail::kind_of(head.bytes, head.size);
  if (!kind) {
    throw ModelError(ModelError::Reason::not_a_grid, path,
                     "not a grid file of a kind read here (GTX, ISG, GeoTIFF, NetCDF, BYN, "
                     "Arc/Info ASCII)");
  }
  // Only negative bands are refused here; 0 passes, as it stands for the file's only band.
  if (options.band < 0) {
    throw ModelError(ModelError::Reason::no_such_band, path,
                     "has no band " + std::to_string(options.band));
  }
  Raster raster;
  if (*kind == Kind::isg || *kind == Kind::gtx) {
    // The mapping lasts only to the end of this block; the raster outlives it because it holds its
    // values in its own vector.
    const detail::MappedFile whole(path);
    const std::span<const unsigned char> bytes = whole.bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    raster = *kind == Kind::gtx ? detail::read_gtx(path, bytes, options)
                                : detail::read_isg(path, text, options);
  } else {
    raster = detail::read_with_gdal(path, *kind, options);
  }
  detail::refuse_infinite(path, raster);
  return raster;
}

namespace detail {

MappedFile::MappedFile(const std::filesystem::path& path) {
  // The descriptor is closed when the constructor ends; the mapping stays valid without it.
  const File file(path);
  if (file.fd() < 0) refuse_open(path, errno);
  const off_t end = ::lseek(file.fd(), 0, SEEK_END);
  if (end < 0) refuse_open(path, errno);
  size_ = static_cast<std::size_t>(end);
  // mmap refuses a length of zero, so an empty file keeps a null pointer, bytes() is an empty span
  // and the destructor has nothing to unmap.
  if (size_ == 0) return;
  void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd(), 0);
  if (mapped == MAP_FAILED) refuse_open(path, errno);
  data_ = static_cast<const unsigned char*>(mapped);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

// The order matters: reserve() gets the memory without writing to it, the advice is given, and
// only then does resize() write the zeros, which is when the pages are faulted in.
std::vector<double> node_values(std::size_t count) {
  std::vector<double> values;
  values.reserve(count);
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
  const std::uintptr_t end = begin + count * sizeof(double);
  // The range is narrowed to the whole huge pages inside the array: one from 3 MiB to 11 MiB is
  // advised from 4 MiB to 10 MiB. An array that holds no whole huge page ends up with last <=
  // first and gets no advice.
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = end & ~(HUGE_PAGE - 1);
  // Advice only: where it is not taken, the pages are the usual ones.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  // Stays within the reserved capacity, so the advised memory is not reallocated.
  values.resize(count);
  return values;
}

void refuse_infinite(const std::filesystem::path& path, const Raster& raster) {
  const Geometry& g = raster.geometry;
  for (std::size_t at = 0; at < raster.values.size(); ++at) {
    if (!std::isinf(raster.values[at])) continue;
    // Values run row by row from the south-west: with 4 columns, index 9 is row 2, column 1,
    // reported counting from 1 as row 3, column 2.
    const int row = static_cast<int>(at / static_cast<std::size_t>(g.columns));
    const int column = static_cast<int>(at % static_cast<std::size_t>(g.columns));
    throw ModelError(ModelError::Reason::infinite_value, path,
                     "an infinite value at the node of latitude " +
                         std::to_string(g.latitude(row)) + ", longitude " +
                         std::to_string(g.longitude(column)) + " (row " + std::to_string(row + 1) +
                         " from the south, column " + std::to_string(column + 1) +
                         " from the west)");
  }
}

}  // namespace detail

// Fields are checked from left to right, and the message names the first one that fails.
std::variant<Geometry, std::string> parse_geometry(std::string_view text) {
  constexpr std::array<std::string_view, 6> NAMES = {"COLUMNS", "ROWS", "LAT0",
                                                     "LON0",    "DLAT", "DLON"};
  const std::vector<std::string_view> fields = fields_of(text);
  if (fields.size() != 5 && fields.size() != 6) {
    std::string message(1, '"');
    return message.append(text).append("\" is not COLUMNS,ROWS,LAT0,LON0,DLAT[,DLON]");
  }
  const auto quoted = [&](std::size_t i) {
    return std::string(NAMES[i]) + " \"" + std::string(fields[i]) + "\"";
  };
  Geometry geometry;
  // Same order as NAMES, so that one index picks the field, its name and its target; the
  // coordinates below follow with an offset of 2.
  int* const counts[] = {&geometry.columns, &geometry.rows};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::optional<int> count = whole_number(fields[i]);
    if (!count || *count <= 0) return quoted(i) + " is not a positive whole number";
    *counts[i] = *count;
  }
  double* const numbers[] = {&geometry.lat0, &geometry.lon0, &geometry.dlat, &geometry.dlon};
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const std::optional<double> number = finite_number(fields[i]);
    // Fields 4 and 5 are DLAT and DLON, which must be positive; LAT0 and LON0 may be zero or
    // negative.
    const bool spacing = i >= 4;
    if (!number || (spacing && *number <= 0.0)) {
      return quoted(i) +
             (spacing ? " is not a positive finite spacing" : " is not a finite number");
    }
    *numbers[i - 2] = *number;
  }
  if (fields.size() == 5) geometry.dlon = geometry.dlat;
  return geometry;
}

}  // namespace zolvek::models
