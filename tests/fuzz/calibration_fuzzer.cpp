// The calibration routines that read files on their own, DATA and MATRIX,
// on arbitrary files and small geometries or row counts.
//
// DATA: the run ends normally or with failure 59 or 64 (the observation read
// asks for the end condition); every observation kept lies strictly inside
// the single-precision window, every rejected one is a record of three
// single fields in valores_malos.dat, the report counts them both, and IFLAG
// says whether any was rejected.
// MATRIX: NCOL above the row buffer stops before any file is opened; else
// grid.dat receives NCOL records of one double field per row read (a former
// content stays when it receives none), and a failure (24, 59, 64) keeps the
// rows written before it.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "calibration/calibration.h"
#include "fuzz_support.h"
#include "storage/storage.h"

namespace zolvek::fuzz {
namespace {

const std::string FORMER = "former content\r\n";

std::string read_file(const char* name) {
  std::string out;
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    expect(end != std::string::npos, "a record does not end with CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The number of a field (blanks around it), as the writer rendered it.
double field_value(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  double v = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
  expect(error == std::errc() && end == field.data() + field.size(), "a field is not a number");
  return v;
}

bool failed_with(const std::optional<records::Ending>& end, std::initializer_list<int> numbers) {
  if (!end) return false;
  for (int n : numbers) {
    if (end->status == records::failure_status(n)) return true;
  }
  return false;
}

void fuzz_data(FuzzedDataProvider& in, StdoutCapture& capture) {
  const int nx = in.ConsumeIntegralInRange(-1, 600);
  const int ny = in.ConsumeIntegralInRange(-1, 600);
  const double lat0 = in.ConsumeFloatingPointInRange(-90.0, 90.0);
  const double lon0 = in.ConsumeFloatingPointInRange(-180.0, 180.0);
  const double step = in.ConsumeFloatingPointInRange(-0.1, 0.1);
  const std::string obs = in.ConsumeRemainingBytesAsString();
  write_file("obs.dat", obs.data(), obs.size());
  write_file("valores_malos.dat", FORMER.data(), FORMER.size());

  int nobs = -7, iflag = -7;
  capture.clear();
  auto end = until_end([&] {
    calibration::DATA(nx, ny, lat0, lon0, step, *calibration::padded_file_name("obs.dat"), nobs,
                      iflag);
  });
  const std::string report = capture.text();
  if (end) {
    expect(failed_with(end, {59, 64}), "DATA ended otherwise than with failure 59 or 64");
    return;
  }
  const std::vector<std::string> lines = records_of(report);
  expect(lines.size() == 7, "DATA's report is not seven records");
  const int read = static_cast<int>(field_value(std::string_view(lines[1]).substr(22)));
  expect(static_cast<int>(field_value(std::string_view(lines[6]).substr(33))) == nobs,
         "the report's count differs from NOBS");

  const float south = static_cast<float>(lat0);
  const float north = static_cast<float>(lat0 + (ny - 1) * step);
  const float west = static_cast<float>(lon0);
  const float east = static_cast<float>(lon0 + (nx - 1) * step);
  auto inside = [&](float lon, float lat) {
    return south < lat && lat < north && west < lon && lon < east;
  };
  const auto& store = storage::DATAXYZ;
  for (int i = 0; i < nobs; ++i) {
    expect(inside(store.OBSLON[i], store.OBSLAT[i]), "a kept observation lies outside the window");
  }
  const std::string rejected_text = read_file("valores_malos.dat");
  std::vector<std::string> rejected;
  if (rejected_text != FORMER) rejected = records_of(rejected_text);
  // A field shows 7 or 8 significant digits: inside by more than that is inside.
  auto clearly_inside = [&](double lon, double lat) {
    auto margin = [](double v) { return 1e-6 * std::fabs(v) + 1e-37; };
    return south < lat - margin(lat) && lat + margin(lat) < north && west < lon - margin(lon) &&
           lon + margin(lon) < east;
  };
  for (const std::string& r : rejected) {
    expect(r.size() == 45, "a rejected observation is not three single fields");
    const double lon = field_value(std::string_view(r).substr(0, 15));
    const double lat = field_value(std::string_view(r).substr(15, 15));
    expect(!clearly_inside(lon, lat), "a rejected observation lies inside the window");
  }
  expect(read == nobs + static_cast<int>(rejected.size()),
         "observations read differ from those kept and rejected");
  expect(iflag == (rejected.empty() ? 0 : 1), "IFLAG does not say whether one was rejected");
}

void fuzz_matrix(FuzzedDataProvider& in) {
  const int ncol = in.ConsumeIntegralInRange(-2, 600);
  const int nrow = in.ConsumeIntegralInRange(-1, 6);
  const std::string matrix = in.ConsumeRemainingBytesAsString();
  write_file("matrix.dat", matrix.data(), matrix.size());
  ::unlink("grid.dat");
  if (in.ConsumeBool()) write_file("grid.dat", FORMER.data(), FORMER.size());
  const bool had_former = ::access("grid.dat", F_OK) == 0;

  auto end = until_end([&] { calibration::MATRIX(ncol, nrow); });
  const std::string grid = read_file("grid.dat");
  if (ncol > calibration::MAX_NCOL) {
    expect(end && end->status == calibration::LIMIT_STATUS &&
               end->line.starts_with("zolvek: limit exceeded: "),
           "NCOL above the row buffer did not stop at the limit");
    expect(had_former == (::access("grid.dat", F_OK) == 0) && (!had_former || grid == FORMER),
           "grid.dat was touched before the limit stopped the run");
    return;
  }
  expect(!end || failed_with(end, {24, 59, 64}), "MATRIX ended otherwise than with 24, 59 or 64");
  const std::size_t per_row = static_cast<std::size_t>(std::max(ncol, 0));
  const std::size_t rows = static_cast<std::size_t>(std::max(nrow, 0));
  // A file that received no record keeps its former content.
  const std::vector<std::string> lines =
      had_former && grid == FORMER ? std::vector<std::string>() : records_of(grid);
  for (const std::string& line : lines) {
    expect(line.size() == 24, "a grid record is not one double field");
    field_value(line);
  }
  if (per_row > 0) expect(lines.size() % per_row == 0, "a row was written in part");
  // A failure comes in a row's read, after the rows before it were written.
  expect(!end || rows > 0, "MATRIX failed without reading a row");
  if (end ? lines.size() > per_row * (rows - 1) : lines.size() != per_row * rows) {
    defect("grid.dat holds " + std::to_string(lines.size()) +
           " records after NCOL = " + std::to_string(ncol) + ", NROW = " + std::to_string(nrow) +
           (end ? " and a failure" : " and a normal end"));
  }
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::intercept_ends();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  static StdoutCapture capture;
  // The routines work on fixed names in the working directory; libFuzzer's
  // own files stay relative to the directory it was started in.
  static const std::string home = std::filesystem::current_path().string();
  expect(::chdir(scratch_dir().c_str()) == 0, "cannot enter the scratch folder");
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    fuzz_data(in, capture);
  } else {
    fuzz_matrix(in);
  }
  expect(::chdir(home.c_str()) == 0, "cannot return to the starting folder");
  return 0;
}
