// The free-form reader on arbitrary bytes.
//
// The input's first bytes choose a schedule of reads (item counts, and which
// reads ask for the end condition) and whether the bytes come from a plain
// file or from a pipe in small chunks (so that values, separators and record
// ends meet the end of the unit's buffered bytes anywhere); the rest is the
// file. Records longer than the unit's buffer are left to the fault tests,
// which read records of hundreds of MB. The same schedule runs four times: as doubles and as
// singles, each once with the schedule's end conditions and once with every read asking for the end
// condition. Every run must end in a documented way, and the runs must agree:
// - a failure is one of 24, 59, 64 with its exact line and status, 24 only
//   for a read that did not ask for the end condition, and the end condition
//   reported only to a read that asked for it;
// - the read where the run with end conditions met the end of the file is
//   the read that failed with 24 in the run without them, all else equal;
// - singles and doubles see the same records and values: each single is the
//   double's value correctly rounded (within one step of it), and a single
//   may fail with 64 only where its value is beyond the single range;
// - items hold either their former value or a finite number;
// - every read gives what a plain model of the reading rules gives.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "reader_reference.h"
#include "records/read/blocks.h"
#include "records/read/grid_records.h"
#include "records/read/plain_records.h"
#include "records/read/reader.h"
#include "records/read/record_shapes.h"
#include "support/plain_runs.h"

namespace zolvek::fuzz {
namespace {

constexpr int UNIT = 1;
constexpr int MAX_READS = 64;
constexpr std::size_t MAX_ITEMS = 7;
constexpr std::size_t SCHEDULE_BYTES = 4;
constexpr std::size_t FEED_BYTE = SCHEDULE_BYTES;
constexpr std::size_t CONTROL_BYTES = SCHEDULE_BYTES + 1;
constexpr double FORMER = 7.25;  // exact in both precisions

struct Read {
  std::size_t count;
  bool reports_end;
};

std::vector<Read> schedule(const std::uint8_t* control) {
  std::vector<Read> reads;
  for (int r = 0; r < MAX_READS; ++r) {
    std::uint8_t c = control[r % SCHEDULE_BYTES];
    std::uint8_t rotated = static_cast<std::uint8_t>((c >> (r % 8)) | (c << (8 - r % 8)));
    reads.push_back({static_cast<std::size_t>(rotated % (MAX_ITEMS + 1)), (rotated & 0x80) == 0});
  }
  return reads;
}

// One read as seen by the caller.
struct Step {
  records::ReadResult result;
  std::vector<double> items;  // widened from singles
};

struct Run {
  std::vector<Step> steps;             // reads that returned
  std::optional<records::Ending> end;  // how the run ended, if it did
  std::vector<double> last_items;      // the items when the run stopped
};

// Hands the bytes to the reader through a named pipe in chunks of a fixed
// size, each written only once the reader has taken the previous one, so
// that every read of the unit's buffer ends at a chunk's end: values,
// separators and record ends meet the end of the buffered bytes anywhere.
class ChunkedFeed {
 public:
  ChunkedFeed(const std::string& fifo, const std::string& bytes, std::size_t chunk)
      : writer_([&fifo, &bytes, chunk] { feed(fifo, bytes, chunk); }) {}
  ~ChunkedFeed() { writer_.join(); }

 private:
  static void feed(const std::string& fifo, const std::string& bytes, std::size_t chunk) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    expect(fd >= 0, "cannot open the pipe for writing");
    for (std::size_t at = 0; at < bytes.size() && reader_took_everything(fd);) {
      ssize_t n = ::write(fd, bytes.data() + at, std::min(chunk, bytes.size() - at));
      if (n <= 0) break;  // the reader is gone
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  // Waits until the pipe is empty; false once the reader has closed it.
  static bool reader_took_everything(int fd) {
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1);
      if (p.revents & (POLLERR | POLLHUP)) return false;
      int pending = 0;
      if (::ioctl(fd, FIONREAD, &pending) != 0 || pending == 0) return true;
    }
  }
  std::thread writer_;
};

// Where a run reads the bytes from: a plain file, or the pipe fed in chunks.
struct Source {
  std::string file;
  std::string fifo;
  const std::string* bytes;
  std::size_t chunk;  // 0: the plain file
};

template <typename T>
Run run(const Source& source, const std::vector<Read>& reads, bool all_report_end) {
  Run out;
  std::vector<T> items(MAX_ITEMS, static_cast<T>(FORMER));
  std::optional<ChunkedFeed> feed;
  const std::string& path = source.chunk == 0 ? source.file : source.fifo;
  if (source.chunk != 0) feed.emplace(source.fifo, *source.bytes, source.chunk);
  records::open_input(UNIT, path);
  out.end = until_end([&] {
    for (const Read& read : reads) {
      bool reports_end = all_report_end || read.reports_end;
      records::ReadResult result =
          records::read(UNIT, std::span<T>(items.data(), read.count),
                        reports_end ? records::AtEnd::Report : records::AtEnd::Fail);
      expect(reports_end || result != records::ReadResult::EndOfFile,
             "end condition reported to a read that did not ask for it");
      out.steps.push_back({result, std::vector<double>(items.begin(), items.end())});
      if (result == records::ReadResult::EndOfFile) break;
    }
  });
  records::close(UNIT);
  feed.reset();
  out.last_items.assign(items.begin(), items.end());
  return out;
}

std::string_view fixed_message(int n) {
  switch (n) {
    case 24:
      return "end-of-file during read";
    case 64:
      return "input conversion error";
    default:
      return {};
  }
}

void check_ending(const Run& run, const std::vector<Read>& reads, bool all_report_end,
                  const std::string& path) {
  if (!run.end) return;
  const records::Ending& end = *run.end;
  int n = end.status - static_cast<int>(0xC0000000u);
  expect(n == 24 || n == 59 || n == 64, "failure number is not one the reader may give");
  const std::string head = "zolvek: severe (" + std::to_string(n) + "): ";
  const std::string tail = ", unit 1, file " + path;
  expect(end.line.size() > head.size() + tail.size() && end.line.starts_with(head) &&
             end.line.ends_with(tail),
         "failure line does not have the documented form");
  std::string_view message(end.line);
  message = message.substr(head.size(), message.size() - head.size() - tail.size());
  if (n == 59) {
    expect(message.find("not a valid number") != std::string_view::npos,
           "message 59 does not say the value is not a valid number");
  } else {
    expect(message == fixed_message(n), "failure message text differs from the table");
  }
  const Read& failed = reads[run.steps.size()];
  expect(n != 24 || !(all_report_end || failed.reports_end),
         "failure 24 for a read that asked for the end condition");
}

void check_values(const Run& run) {
  for (const Step& step : run.steps) {
    for (double v : step.items) expect(v == FORMER || std::isfinite(v), "item is not finite");
  }
}

// The same schedule on the plain model of the reading rules.
template <typename T>
Run reference_run(const std::string& bytes, const std::vector<Read>& reads, bool all_report_end) {
  Run out;
  std::vector<T> items(MAX_ITEMS, static_cast<T>(FORMER));
  ReferenceReader reader(bytes);
  for (const Read& read : reads) {
    const bool reports_end = all_report_end || read.reports_end;
    ReferenceReader::ReadResult o = reader.read(std::span<T>(items.data(), read.count));
    if (o.result == ReferenceReader::Result::Fail ||
        (o.result == ReferenceReader::Result::EndOfFile && !reports_end)) {
      const int n = o.result == ReferenceReader::Result::Fail ? o.failure : 24;
      out.end = records::Ending{records::failure_status(n), {}};
      break;
    }
    const records::ReadResult result = o.result == ReferenceReader::Result::Done
                                           ? records::ReadResult::Done
                                           : records::ReadResult::EndOfFile;
    out.steps.push_back({result, std::vector<double>(items.begin(), items.end())});
    if (result == records::ReadResult::EndOfFile) break;
  }
  return out;
}

bool identical(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i] && std::signbit(a[i]) == std::signbit(b[i]))) return false;
  }
  return true;
}

std::string shown(const std::vector<double>& items) {
  std::string out;
  for (double v : items) {
    char text[40];
    std::snprintf(text, sizeof text, " %.17g", v);
    out += text;
  }
  return out;
}

// Read by read, the reader against the model: the same results, the same
// values (sign of zero included), the same failure at the same read.
void compare_with_reference(const Run& got, const Run& want, const char* what) {
  const std::size_t common = std::min(got.steps.size(), want.steps.size());
  for (std::size_t r = 0; r < common; ++r) {
    const Step& g = got.steps[r];
    const Step& w = want.steps[r];
    if (g.result != w.result || !identical(g.items, w.items)) {
      defect(std::string(what) + ": read " + std::to_string(r + 1) + " gave" + shown(g.items) +
             (g.result == records::ReadResult::EndOfFile ? " (end of file)" : "") +
             ", the rules give" + shown(w.items) +
             (w.result == records::ReadResult::EndOfFile ? " (end of file)" : ""));
    }
  }
  auto status = [](const Run& run) {
    return run.end ? run.end->status - records::failure_status(0) : 0;
  };
  if (got.steps.size() != want.steps.size() || status(got) != status(want)) {
    defect(std::string(what) + ": the reader stopped after " + std::to_string(got.steps.size()) +
           " reads with failure " + std::to_string(status(got)) + ", the rules after " +
           std::to_string(want.steps.size()) + " with failure " + std::to_string(status(want)));
  }
}

bool same_steps(const Step& a, const Step& b) {
  return a.result == b.result && a.items == b.items;
}

// The run with every read asking for the end condition against the one with
// the schedule's own: equal up to the end of the file, where the latter fails.
void compare_end_handling(const Run& reported, const Run& scheduled,
                          const std::vector<Read>& reads) {
  std::size_t common = std::min(reported.steps.size(), scheduled.steps.size());
  for (std::size_t r = 0; r < common; ++r) {
    expect(same_steps(reported.steps[r], scheduled.steps[r]),
           "asking for the end condition changed what a read gave");
  }
  bool met_end =
      !reported.steps.empty() && reported.steps.back().result == records::ReadResult::EndOfFile;
  if (met_end && !reads[reported.steps.size() - 1].reports_end) {
    expect(scheduled.steps.size() == reported.steps.size() - 1 && scheduled.end &&
               scheduled.end->status == records::failure_status(24),
           "the end of the file did not fail with 24 where the read did not ask for it");
    return;
  }
  expect(reported.steps.size() == scheduled.steps.size(), "runs differ in length");
  expect(reported.end.has_value() == scheduled.end.has_value() &&
             (!reported.end || reported.end->status == scheduled.end->status),
         "runs end differently");
}

bool beyond_single_range(double v) {
  // Values whose correctly rounded single is infinite (at or beyond
  // FLT_MAX plus half a step, up to the double's own rounding).
  return std::fabs(v) >= 0x1.ffffffp127 * (1 - 0x1p-52);
}

bool rounds_to(double d, double f) {
  float nearest = static_cast<float>(d);
  if (static_cast<double>(nearest) == f) return true;
  // The single was rounded from the decimal text, the double too: they may
  // differ by one step of the single where the double rounding tipped.
  float toward = std::nextafter(nearest, static_cast<float>(f));
  return static_cast<double>(toward) == f;
}

void compare_precisions(const Run& doubles, const Run& singles) {
  std::size_t common = std::min(doubles.steps.size(), singles.steps.size());
  for (std::size_t r = 0; r < common; ++r) {
    const Step& d = doubles.steps[r];
    const Step& s = singles.steps[r];
    expect(d.result == s.result, "singles and doubles met the end of the file differently");
    for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
      expect(rounds_to(d.items[i], s.items[i]), "single is not the rounded value of the text");
    }
  }
  bool same_end = doubles.end.has_value() == singles.end.has_value() &&
                  (!doubles.end || doubles.end->status == singles.end->status);
  if (doubles.steps.size() == singles.steps.size() && same_end) return;
  // Only a value beyond the single range may stop the singles otherwise
  // than the doubles: failure 64 at a read that gave the doubles such a value.
  expect(singles.steps.size() <= doubles.steps.size() && singles.end &&
             singles.end->status == records::failure_status(64),
         "singles stopped otherwise than doubles, without failure 64");
  const std::vector<double>& seen = singles.steps.size() < doubles.steps.size()
                                        ? doubles.steps[singles.steps.size()].items
                                        : doubles.last_items;
  expect(std::any_of(seen.begin(), seen.end(), beyond_single_range),
         "singles failed with 64 on values within the single range");
}

}  // namespace
// The records by their shape against the plain-record path, at every record
// start of the bytes in a row (so that the shapes learnt before are tried):
// a shaped read takes only records that the plain path takes, with the same
// values and end.
template <typename Kind>
void check_shapes(const std::string& bytes) {
  const std::string padded = bytes + std::string(Kind::READ, '\n');
  const char* const end = padded.data() + bytes.size();
  records::RecordShapes<Kind> shapes;
  for (const char* p = padded.data(); p < end;) {
    std::array<double, Kind::N> shaped{}, plain{};
    const char* stop =
        shapes.read(p, padded.data() + padded.size(), std::span<double, Kind::N>(shaped));
    if (stop != nullptr) {
      const char* plain_stop = records::read_plain_record(p, padded.data() + padded.size(),
                                                          std::span<double, Kind::N>(plain));
      expect(plain_stop == stop, "a shaped record ends elsewhere than the plain record");
      for (std::size_t k = 0; k < Kind::N; ++k) {
        expect(std::memcmp(&shaped[k], &plain[k], sizeof(double)) == 0,
               "a shaped record's value differs from the plain record's");
      }
    }
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
}

// Runs of grid records of one shape (grid_records.h) against the same
// records read one by one by the plain-record path: from every record that a
// shaped read takes, the run behind it takes only plain records of its shape,
// with the same values, and ends where they end.
void check_grid_runs(const std::string& bytes, std::size_t most) {
  using records::GridShape;
  const std::string padded = bytes + std::string(GridShape::READ, '\n');
  const char* const end = padded.data() + bytes.size();
  const char* const readable = padded.data() + padded.size();
  records::RecordShapes<GridShape> shapes;
  std::vector<double> values(most);
  for (const char* p = padded.data(); p < end;) {
    double first;
    const char* q = shapes.read(p, readable, std::span<double, 1>(&first, 1));
    if (q != nullptr) {
      const char* const run_start = q;
      const std::size_t count = records::read_grid_run(shapes, q, readable, values);
      const char* r = run_start;
      for (std::size_t n = 0; n < count; ++n) {
        double plain;
        r = records::read_plain_record(r, readable, std::span<double, 1>(&plain, 1));
        expect(r != nullptr, "a grid run took a record that is not plain");
        expect(std::memcmp(&plain, &values[n], sizeof(double)) == 0,
               "a grid run's value differs from the plain record's");
      }
      expect(r == q, "a grid run ends elsewhere than its records");
    }
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
}

// Runs of plain query records taken block-wise (blocks.h: line ends first,
// each line by its shape) against the same runs record by record: blank
// records passed over, then the plain-record path. The bytes are held in a
// buffer of their exact size; repeated, they cross the kilobyte whose line
// ends are found at once.
void check_runs(const std::string& text, std::size_t most) {
  const std::vector<char> bytes(text.begin(), text.end());
  const std::string difference = test_support::batch_difference(
      test_support::plain_batches(bytes, most), test_support::plain_batches_by_record(bytes, most));
  expect(difference.empty(),
         "a block-wise run differs from the record-by-record run: " + difference);
}

}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::intercept_ends();
  std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early closes the pipe
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  if (size < CONTROL_BYTES) return -1;
  const std::vector<Read> reads = schedule(data);
  const std::string bytes(reinterpret_cast<const char*>(data) + CONTROL_BYTES,
                          size - CONTROL_BYTES);
  // A pipe fed in chunks of 1 to 64 bytes, or a plain file.
  const std::size_t chunk = data[FEED_BYTE] >= 0x80 ? 1 + (data[FEED_BYTE] & 63) : 0;
  static const std::string file = (scratch_dir() / "input.dat").string();
  static const std::string fifo = [] {
    std::string name = (scratch_dir() / "input.pipe").string();
    expect(::mkfifo(name.c_str(), 0600) == 0, "cannot create a named pipe");
    return name;
  }();
  if (chunk == 0) write_file(file, bytes.data(), bytes.size());
  const Source source{file, fifo, &bytes, chunk};
  const std::string& path = chunk == 0 ? file : fifo;

  Run doubles = run<double>(source, reads, false);
  Run doubles_reported = run<double>(source, reads, true);
  Run singles = run<float>(source, reads, false);
  Run singles_reported = run<float>(source, reads, true);

  for (const Run* r : {&doubles, &singles}) {
    check_ending(*r, reads, false, path);
    check_values(*r);
  }
  for (const Run* r : {&doubles_reported, &singles_reported}) {
    check_ending(*r, reads, true, path);
    check_values(*r);
  }
  compare_end_handling(doubles_reported, doubles, reads);
  compare_end_handling(singles_reported, singles, reads);
  compare_precisions(doubles_reported, singles_reported);
  compare_with_reference(doubles, reference_run<double>(bytes, reads, false), "doubles");
  compare_with_reference(doubles_reported, reference_run<double>(bytes, reads, true), "doubles");
  compare_with_reference(singles, reference_run<float>(bytes, reads, false), "singles");
  compare_with_reference(singles_reported, reference_run<float>(bytes, reads, true), "singles");
  check_shapes<zolvek::records::GridShape>(bytes);
  check_shapes<zolvek::records::QueryShape>(bytes);
  check_grid_runs(bytes, 1 + data[FEED_BYTE] % 8);
  std::string grid_repeated = bytes;
  while (!bytes.empty() && grid_repeated.size() < 200) grid_repeated += bytes;
  check_grid_runs(grid_repeated, 64);
  const std::size_t most = 1 + data[FEED_BYTE] % zolvek::records::RUN_BATCH;
  check_runs(bytes, most);
  std::string repeated = bytes;
  while (!bytes.empty() && repeated.size() < 1500) repeated += bytes;
  check_runs(repeated, most);
  return 0;
}
