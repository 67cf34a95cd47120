#include "tool/calculator_loop.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "calculator/formats.h"
#include "calculator/geodesy.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/blocks.h"
#include "spline/derivatives.h"
#include "spline/window_values.h"
#include "tool/crew.h"
#include "tool/parallel.h"

namespace zolvek::tool {
namespace {

using calculator::Answer;
using calculator::LineKind;
using calculator::Problem;
using calculator::ReadFailure;
using calculator::Record;

constexpr float NO_VALUE = std::numeric_limits<float>::quiet_NaN();
constexpr double NO_DOUBLE = std::numeric_limits<double>::quiet_NaN();

// A record of a block warned of: refused (what is wrong, its texts pointing
// into the block), or answered with no value where the model has a hole (the
// line's text); its line number and where its place in the block's answers
// begins.
struct Refusal {
  std::uint64_t line;
  ReadFailure failure;
  std::size_t at;
  std::string_view hole_line = {};  // the line of a record near a hole, else empty
  bool hole = false;
};

// A block of whole lines and the answers a thread made of it.
struct LineWork {
  records::Block block;
  std::uint64_t first_line = 1;  // the number of the block's first line
  // Read by a worker, its last line read on into the blocks after it
  // (joined), and the file not at its end behind that line (read_on).
  bool joined = false;
  bool read_on = false;
  std::string answers;
  std::vector<Refusal> refusals;
  std::atomic<bool> done{true};

  void wait() const { done.wait(false, std::memory_order_acquire); }
};

// The line feeds in [p, p + n), the calling thread's numbering of every
// block: byte counters in lanes that the compiler makes vector ones, summed
// before any can pass 255, at about three times std::count's speed.
std::uint64_t line_feeds(const char* p, std::size_t n) {
  constexpr std::size_t LANES = 32, MOST_STEPS = 255;
  std::uint64_t total = 0;
  while (n >= LANES) {
    std::array<std::uint8_t, LANES> counts{};
    const std::size_t steps = std::min(n / LANES, MOST_STEPS);
    for (std::size_t s = 0; s < steps; ++s, p += LANES)
      for (std::size_t k = 0; k < LANES; ++k) counts[k] += p[k] == '\n' ? 1 : 0;
    n -= steps * LANES;
    for (const std::uint8_t c : counts) total += c;
  }
  return total + static_cast<std::uint64_t>(std::count(p, p + n, '\n'));
}

std::optional<double> value_of(double x) {
  if (std::isnan(x)) return std::nullopt;
  return x;
}

// One thread's reading, evaluation and formatting of blocks: the records of
// a block are read a batch at a time, evaluated together, then written with
// the lines kept and the refusals in their order.
class LineAnswerer {
 public:
  explicit LineAnswerer(const LineRun& run)
      : run_(run),
        calc_(run.calculation),
        layout_{calc_.height != HeightChange::none, calc_.deflection, run.sigma != nullptr,
                run.decimals.value_or(-1), true},
        answering_{run.model.surface, run.model.window, hint_, run.fixed},
        records_(BATCH) {}

  void answer(LineWork& w) {
    w.answers.clear();
    w.refusals.clear();
    const std::string_view bytes(w.block.begin(), w.block.size);
    std::uint64_t line = w.first_line;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t lf = bytes.find('\n', at);
      const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
      const std::string_view text = bytes.substr(at, end - at);
      if (!(line == 1 ? take_first(text, w) : take(text, line, w))) return;
      at = end + 1;
      ++line;
    }
    put_batch(w);
  }

  // The answers to an empty file: the CSV header row alone.
  void answer_empty(std::string& out) const {
    if (calc_.format == Format::csv) calculator::put_csv_header(out, layout_, {});
  }

 private:
  static constexpr std::size_t BATCH = spline::WINDOW_BATCH;

  enum class Kind { record, kept, refused };
  struct Item {
    Kind kind;
    std::uint64_t line;
    std::size_t record;     // a record's index in the batch; for the others, the records before
    std::string_view text;  // of a line kept
    ReadFailure failure;    // of a refusal
  };

  // The first line of the file: a header when asked for (its names head the
  // CSV's columns passed through), else a line as any other.
  bool take_first(std::string_view text, LineWork& w) {
    if (!calc_.header) {
      start(w, {});
      return take(text, 1, w);
    }
    std::optional<std::vector<calculator::Field>> names =
        calculator::read_header(text, calc_.columns);
    start(w, names ? std::span<const calculator::Field>(*names)
                   : std::span<const calculator::Field>{});
    if (names) return true;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return refuse({Problem::not_a_header, 0, text, 0}, 1, w);
  }

  // What the answers begin with: CSV's header row.
  void start(LineWork& w, std::span<const calculator::Field> names) const {
    if (calc_.format == Format::csv) calculator::put_csv_header(w.answers, layout_, names);
  }

  // One line into the batch; false when it is refused and ends the run.
  bool take(std::string_view text, std::uint64_t line, LineWork& w) {
    Record& record = records_[count_];
    if (std::optional<ReadFailure> failure = calculator::read_record(text, calc_.columns, record))
      return refuse(*failure, line, w);
    if (record.kind != LineKind::data) {
      if (calc_.format == Format::text) items_.push_back({Kind::kept, line, count_, text, {}});
      return true;
    }
    LINE_[count_] = line;
    TEXT_[count_] = text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
    items_.push_back({Kind::record, line, count_, {}, {}});
    if (++count_ == BATCH) put_batch(w);
    return true;
  }

  bool refuse(const ReadFailure& failure, std::uint64_t line, LineWork& w) {
    if (!run_.keep_going) {
      put_batch(w);
      w.refusals.push_back({line, failure, w.answers.size()});
      return false;
    }
    items_.push_back({Kind::refused, line, count_, {}, failure});
    return true;
  }

  // The batch evaluated, and its items written in order.
  void put_batch(LineWork& w) {
    const std::size_t n = count_;
    for (std::size_t i = 0; i < n; ++i) {
      LAT_[i] = records_[i].lat;
      LON_[i] = records_[i].lon;
    }
    if (calc_.format != Format::fixed) evaluate(n);
    std::size_t fixed_from = 0;  // the first record of the fixed records not yet written
    for (const Item& item : items_) {
      if (item.kind == Kind::record) {
        if (calc_.format != Format::fixed) {
          note_hole(w, item.record, w.answers.size());
          put_answer(w.answers, item.record);
        }
        continue;
      }
      if (calc_.format == Format::fixed) {
        put_fixed(w, fixed_from, item.record);
        fixed_from = item.record;
      }
      if (item.kind == Kind::kept) {
        calculator::put_text_kept(w.answers, item.text);
      } else {
        w.refusals.push_back({item.line, item.failure, w.answers.size()});
        put_refused(w.answers, item);
      }
    }
    if (calc_.format == Format::fixed) put_fixed(w, fixed_from, n);
    items_.clear();
    count_ = 0;
  }

  // The fixed records of the batch's records [from, to); with keep_going,
  // their values kept to tell the holes.
  void put_fixed(LineWork& w, std::size_t from, std::size_t to) {
    if (to <= from) return;
    std::string& out = w.answers;
    const std::size_t record = run_.fixed.length() + run_.record_end.size();
    const std::size_t size = out.size();
    out.resize(size + (to - from) * record);
    const std::span<float> values =
        run_.keep_going ? std::span(VAL_).subspan(from, to - from) : std::span<float>();
    answer_batch(out.data() + size, std::span(LAT_).subspan(from, to - from),
                 std::span(LON_).subspan(from, to - from), answering_, run_.record_end, values);
    for (std::size_t i = from; i < to; ++i) note_hole(w, i, size + (i - from) * record);
  }

  // With keep_going, the warning of the batch's record i when it has no value
  // inside the window: its spline's support touches a hole of the model.
  void note_hole(LineWork& w, std::size_t i, std::size_t at) const {
    if (!run_.keep_going || !std::isnan(VAL_[i])) return;
    const Answered& model = run_.model;
    if (!model.window.contains(LAT_[i], model.surface.longitude(LON_[i]))) return;
    w.refusals.push_back({LINE_[i], {}, at, TEXT_[i], true});
  }

  void put_refused(std::string& out, const Item& item) const {
    switch (calc_.format) {
      case Format::fixed:
        out += run_.fixed.unread();
        out += run_.record_end;
        break;
      case Format::text:
        calculator::put_text_error(out, item.line, item.failure);
        break;
      case Format::csv:
        calculator::put_csv_error(out, layout_, item.line, item.failure);
        break;
      case Format::json:
        calculator::put_json_error(out, item.line, item.failure);
        break;
    }
  }

  // The values of the batch's n records and what follows from them: the
  // deflections at the points with a value, the standard deviations.
  void evaluate(std::size_t n) {
    const auto lat = std::span(LAT_).first(n), lon = std::span(LON_).first(n);
    const Answered& model = run_.model;
    if (calc_.deflection) {
      values_and_deflections(n);
    } else {
      spline::window_values(model.surface, model.window, spline::NaNCoordinate::Outside, lat, lon,
                            std::span(VAL_).first(n), NO_VALUE, hint_);
    }
    if (run_.sigma != nullptr) {
      spline::window_values(run_.sigma->surface, run_.sigma->window, spline::NaNCoordinate::Outside,
                            lat, lon, std::span(SIGMA_).first(n), NO_VALUE, sigma_hint_);
    }
  }

  // The values and xi, eta at the points inside the window from one
  // evaluation of the value and the exact gradient, whose value is the
  // value path's bit for bit (window_values' test and longitudes, here).
  void values_and_deflections(std::size_t n) {
    const spline::Surface& s = run_.model.surface;
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      VAL_[i] = NO_VALUE;
      XI_[i] = ETA_[i] = NO_DOUBLE;
      const double x = s.longitude(LON_[i]);
      if (!run_.model.window.contains(LAT_[i], x)) continue;
      X_[m] = x;
      Y_[m] = LAT_[i];
      AT_[m++] = i;
    }
    const auto gradients = std::span(GRADIENT_).first(m);
    spline::values_and_gradients(std::span(X_).first(m), std::span(Y_).first(m), gradients, s.kx(),
                                 s.ky(), s.xknot(), s.yknot(), s.nx(), s.ny(), s.coef(), hint_);
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t i = AT_[k];
      VAL_[i] = static_cast<float>(gradients[k].value);
      if (std::isnan(VAL_[i])) continue;  // a hole of the model's grid
      const calculator::Deflection d =
          calculator::deflection(LAT_[i], gradients[k].dy, gradients[k].dx);
      XI_[i] = d.xi;
      ETA_[i] = d.eta;
    }
  }

  void put_answer(std::string& out, std::size_t i) const {
    const Record& record = records_[i];
    Answer a;
    a.lat = record.lat;
    a.lon = record.lon;
    a.lat_text = record.lat_text;
    a.lon_text = record.lon_text;
    a.value = value_of(VAL_[i]);
    a.rest = record.rest;
    if (calc_.height == HeightChange::h2H) {
      a.h = record.h;
      if (a.value) a.H = calculator::h2H(*record.h, *a.value);
    } else if (calc_.height == HeightChange::H2h) {
      a.H = record.h;
      if (a.value) a.h = calculator::H2h(*record.h, *a.value);
    }
    if (calc_.deflection) {
      a.xi = value_of(XI_[i]);
      a.eta = value_of(ETA_[i]);
    }
    if (run_.sigma != nullptr) a.sigma = calculator::answered_sigma(SIGMA_[i], record.sigma_h);
    switch (calc_.format) {
      case Format::text:
        calculator::put_text(out, layout_, a);
        break;
      case Format::csv:
        calculator::put_csv(out, layout_, a);
        break;
      default:
        calculator::put_json(out, layout_, a);
        break;
    }
  }

  const LineRun& run_;
  const Calculation& calc_;
  const calculator::Layout layout_;
  spline::SearchHint hint_, sigma_hint_;  // this thread's, for each surface
  const Answering answering_;
  std::vector<Record> records_;
  std::vector<Item> items_;
  std::size_t count_ = 0;  // records in the batch
  std::array<double, BATCH> LAT_, LON_, X_, Y_, XI_, ETA_;
  std::array<float, BATCH> VAL_, SIGMA_;
  std::array<std::size_t, BATCH> AT_;
  std::array<std::uint64_t, BATCH> LINE_;     // the line number of each record of the batch
  std::array<std::string_view, BATCH> TEXT_;  // and its line
  std::array<spline::ValueAndGradient, BATCH> GRADIENT_;
};

// The query file's blocks of whole lines, read and numbered by one thread
// at a time: the calling thread, which may wait for input, or on a plain file
// a worker in its turn (LineFeed).
class LineBlocks {
 public:
  LineBlocks(int unit, std::size_t block_bytes) : input_(unit, block_bytes) {}

  records::BlockInput& input() { return input_; }

  // The calling thread's read of the next block into w, handing every ended
  // answer to the system before it waits for input (may_wait): false when
  // none is there. A block that ends inside a line is read on (complete) when
  // it is the next to write, not here.
  bool read(LineWork& w, bool may_wait) {
    w.joined = w.read_on = false;
    return input_.next_block(w.block, may_wait);
  }

  // A worker's read of the next block into w, its last line read whole and
  // the block numbered: false when there is none.
  bool read_apart(LineWork& w) {
    if (!input_.read_block(w.block)) return false;
    w.joined = ends_inside_line(w.block, input_.exhausted_apart());
    while (ends_inside_line(w.block, input_.exhausted_apart()) && input_.read_block(more_))
      join(w.block);
    w.read_on = w.joined && !input_.file_over_apart();
    number(w);
    return true;
  }

  // Whether b ends inside a line that the file goes on with (not
  // `exhausted`: the blocks over for the reading that read b).
  static bool ends_inside_line(const records::Block& b, bool exhausted) {
    return b.size > 0 && b.begin()[b.size - 1] != '\n' && !exhausted;
  }

  // The rest of the last line of a block read here, waiting for it.
  void complete(LineWork& w) {
    while (ends_inside_line(w.block, input_.exhausted()) && input_.next_block(more_, true))
      join(w.block);
  }

  // The number of the block's first line, and the count moved on by its lines.
  void number(LineWork& w) {
    w.first_line = next_line_;
    next_line_ += line_feeds(w.block.begin(), w.block.size);
  }

 private:
  // The block read on (more_) joined behind b.
  void join(records::Block& b) {
    if (b.capacity < b.size + more_.size) {
      const std::size_t larger = std::max(2 * b.capacity, b.size + more_.size);
      auto grown = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(grown.get(), b.begin(), b.size);
      b.data = std::move(grown);
      b.capacity = larger;
    }
    std::memcpy(b.data.get() + b.size, more_.begin(), more_.size);
    b.size += more_.size;
  }

  records::BlockInput input_;
  records::Block more_;  // the rest of a block's last line, as read
  std::uint64_t next_line_ = 1;
};

// The blocks between the input and the calling thread, in file order, in a
// ring of places: each block read into a place, answered by a worker (or by
// the calling thread alone), written by the calling thread, which frees the
// place once the output holds its answers no more. On a plain file the workers read the blocks, one
// at a time in its turn, each then answering the block it read, so that the calling thread spends
// its time on writing, and takes no lock: the counts of the blocks read and written are atomic, and
// a reader that finds the ring full waits until a quarter of it is free, so that the writer wakes
// it once for several blocks. On any other file (a pipe, which may pause) the calling thread reads
// the blocks and gives them to the workers under the lock.
class LineFeed {
 public:
  explicit LineFeed(LineBlocks& blocks) : blocks_(blocks) {}

  // The ring's places, and whether the workers read the blocks: once,
  // before any block is read.
  void set(std::size_t depth, bool workers_read) {
    {
      std::lock_guard lock(mutex_);
      ring_.resize(depth);
      for (std::unique_ptr<LineWork>& w : ring_) w = std::make_unique<LineWork>();
      free_wanted_ = std::max<std::size_t>(depth / 4, 1);
      workers_read_ = workers_read;
    }
    work_.notify_all();
  }

  // The calling thread's reading: the place of the next block, the block
  // read there queued, a block given to the workers, the blocks queued.
  LineWork& place() { return *ring_[blocks_read(read_.load(std::memory_order_relaxed)) % depth()]; }
  void push() { read_.store(read_.load(std::memory_order_relaxed) + 2, std::memory_order_release); }
  void give(LineWork& w) {
    w.done.store(false, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      given_.push_back(&w);
    }
    work_.notify_one();
  }
  // The blocks that hold a place: read, and not yet freed.
  std::size_t size() const {
    return blocks_read(read_.load(std::memory_order_relaxed)) -
           freed_.load(std::memory_order_relaxed);
  }

  // The calling thread's writing: the next block to write (when the workers
  // read, once it is read; nullptr when none is left, or, when the calling
  // thread reads, none is queued), that block written, and the place of the
  // first block written and not yet freed free again (a reader waiting for
  // free places woken when there are enough).
  LineWork* next() const {
    for (;;) {
      const std::uint64_t read = read_.load(std::memory_order_acquire);
      if (blocks_read(read) > next_) return ring_[next_ % depth()].get();
      if (reading_over(read) || !workers_read_) return nullptr;
      read_.wait(read, std::memory_order_acquire);
    }
  }
  void written() { ++next_; }
  void free() {
    const std::uint64_t freed = freed_.load(std::memory_order_relaxed) + 1;
    freed_.store(freed, std::memory_order_seq_cst);
    if (freed == free_at_.load(std::memory_order_seq_cst)) {
      free_signal_.fetch_add(1, std::memory_order_release);
      free_signal_.notify_one();
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    stop_.store(true, std::memory_order_release);
    free_signal_.fetch_add(1, std::memory_order_release);
    free_signal_.notify_all();
  }

  // A worker's loop until stop(): every block given answered, and on a
  // plain file the next block read in its turn and answered.
  void work(LineAnswerer& answerer) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !given_.empty() || may_read(); });
      if (stopping_) return;
      LineWork* w = nullptr;
      if (!given_.empty()) {
        w = given_.front();
        given_.pop_front();
      } else if ((w = read_in_turn(lock)) == nullptr) {
        continue;
      }
      lock.unlock();
      answerer.answer(*w);
      w->done.store(true, std::memory_order_release);
      w->done.notify_all();
      lock.lock();
    }
  }

 private:
  // read_ holds twice the blocks read, plus one once the last is read.
  static std::uint64_t blocks_read(std::uint64_t read) { return read >> 1; }
  static bool reading_over(std::uint64_t read) { return (read & 1) != 0; }
  std::size_t depth() const { return ring_.size(); }

  bool may_read() const { return workers_read_ && !turn_taken_ && blocks_left_; }

  // The next block read in this worker's turn and queued, for it to answer;
  // nullptr at the end of the file or on stop().
  LineWork* read_in_turn(std::unique_lock<std::mutex>& lock) {
    turn_taken_ = true;
    lock.unlock();
    const std::uint64_t n = blocks_read(read_.load(std::memory_order_relaxed));
    LineWork* w = nullptr;
    bool over = false;
    if (wait_for_place(n)) {
      w = ring_[n % depth()].get();
      if (blocks_.read_apart(*w)) {
        w->done.store(false, std::memory_order_relaxed);
        read_.store(2 * (n + 1), std::memory_order_release);
      } else {
        w = nullptr;
        over = true;
        read_.store(2 * n + 1, std::memory_order_release);
      }
      read_.notify_one();
    }
    lock.lock();
    turn_taken_ = false;
    if (over) blocks_left_ = false;
    if (may_read()) work_.notify_one();  // the next block, by another worker
    return w;
  }

  // Whether the place of block n is free (block n - depth freed), waiting
  // until free_wanted_ places are when it is not; false on stop().
  bool wait_for_place(std::uint64_t n) {
    if (n < depth() || freed_.load(std::memory_order_acquire) > n - depth()) return true;
    const std::uint64_t wanted = n - depth() + free_wanted_;
    for (;;) {
      const std::uint32_t seen = free_signal_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return false;
      // The writer wakes this reader when it writes the wanted block: told
      // before the count is looked at again, so that one of the two sees
      // the other (both sequentially consistent).
      free_at_.store(wanted, std::memory_order_seq_cst);
      if (freed_.load(std::memory_order_seq_cst) >= wanted) return true;
      free_signal_.wait(seen, std::memory_order_acquire);
    }
  }

  LineBlocks& blocks_;
  std::vector<std::unique_ptr<LineWork>> ring_;
  std::size_t free_wanted_ = 1;
  bool workers_read_ = false;

  std::atomic<std::uint64_t> read_{0};     // twice the blocks read, plus one at the end
  std::atomic<std::uint64_t> freed_{0};    // the blocks written whose places are free
  std::atomic<std::uint64_t> free_at_{0};  // freed_ at which a reader waits to be woken
  std::uint64_t next_ = 0;                 // the calling thread's: the blocks written
  std::atomic<std::uint32_t> free_signal_{0};
  std::atomic<bool> stop_{false};

  std::mutex mutex_;
  std::condition_variable work_;  // a block given, the turn to read free, the end
  std::deque<LineWork*> given_;
  bool stopping_ = false;
  bool turn_taken_ = false;
  bool blocks_left_ = true;  // the workers may read a block
};

void write_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The failure line of a refused record, as "zolvek: severe (59): syntax
// error, unit 1, file /p/q.txt, record 12: field 1 "4d1": a d or q exponent
// ...": the failure's number and kind, then what is wrong with the record.
std::string refusal_line(const records::Input& in, const Refusal& r, int n) {
  const std::string_view kind =
      n == records::message::CONVERSION_ERROR ? "input conversion error" : "syntax error";
  std::string line(records::PROGRAM_TAG);
  line += ": severe (" + std::to_string(n) + "): ";
  line += kind;
  line += ", unit " + std::to_string(in.unit()) + ", file ";
  line += records::escaped(records::absolute_path(in.name()));
  line += ", record " + std::to_string(r.line) + ": ";
  line += records::escaped(calculator::describe(r.failure));
  return line;
}

// The warning of a record answered with no value because its point is near
// a hole of the model, as "zolvek: warning: no value: the model has a hole
// near this point, unit 1, file /p/q.txt, record 12: "40.5 -5.25"". A hole
// is an answer, not a refusal: it does not count toward the exit status.
std::string hole_line(const records::Input& in, const Refusal& r) {
  std::string line(records::PROGRAM_TAG);
  line += ": warning: no value: the model has a hole near this point, unit ";
  line += std::to_string(in.unit()) + ", file ";
  line += records::escaped(records::absolute_path(in.name()));
  line += ", record " + std::to_string(r.line) + ": ";
  line += records::escaped(calculator::quoted_text(r.hole_line));
  return line;
}

int message_of(const ReadFailure& failure) {
  return failure.problem == Problem::out_of_range ? records::message::CONVERSION_ERROR
                                                  : records::message::SYNTAX_ERROR;
}

// The calling thread's part: the blocks of whole lines, read here or by the
// workers, answered by the workers (or here without any), their answers
// written in file order with the refusals between them.
class LinePipeline {
 public:
  LinePipeline(const LineRun& run, int threads)
      : run_(run),
        blocks_(run.query_unit, block_bytes(threads)),
        out_(records::output(run.answer_unit)),
        here_(run),
        crew_(start_workers(threads)) {}
  ~LinePipeline() {
    feed_.stop();
    out_.own_lent();  // a run ended by a failure: the blocks go, their answers stay
  }
  LinePipeline(const LinePipeline&) = delete;
  LinePipeline& operator=(const LinePipeline&) = delete;

  std::uint64_t run() {
    bool any = false;
    while (LineWork* w = next_to_write()) {
      // A line read on in a worker's turn: the answers as when it is read on
      // here, waiting for it, before and (where the file went on) behind it.
      if (w->joined) records::flush_pending();
      w->wait();
      write(*w);
      if (w->read_on) records::flush_pending();
      any = true;
      feed_.written();
      ++lent_blocks_;
      free_written();
    }
    // The answers lent handed over while their blocks are there (as the
    // read below, or the unit's closing, would hand them over).
    if (out_.lends()) records::flush_pending();
    free_written();
    // A failed read is reported after the answers to every line before it.
    records::Input& in = records::input(run_.query_unit);
    in.refill();
    if (!any) {
      std::string answers;
      here_.answer_empty(answers);
      if (!answers.empty()) out_.append_records(answers.data(), 1, answers.size());
    }
    return passed_over_;
  }

 private:
  // The workers: at most one a block, none on one thread or for a file of
  // one block; on a plain file they read the blocks when there are more
  // than two (as the query loop of the answer record measured best), and
  // from four threads on one fewer than the threads: the calling thread's
  // writing then takes a core of its own all the time.
  Crew start_workers(int threads) {
    records::BlockInput& input = blocks_.input();
    const std::optional<std::size_t> blocks = input.blocks_in_file();
    std::size_t most = threads <= 1 ? 0 : static_cast<std::size_t>(threads);
    if (blocks && most > 3) --most;
    if (blocks) most = *blocks > 1 ? std::min(most, *blocks) : 0;
    Crew crew(static_cast<int>(most), {}, [this] {
      LineAnswerer answerer(run_);
      feed_.work(answerer);
    });
    const std::size_t n = crew.size();
    workers_ = n > 0;
    workers_read_ = n > 2 && blocks.has_value() && input.read_apart();
    depth_ = workers_ ? 2 * n : 1;
    feed_.set(depth_, workers_read_);
    return crew;
  }

  // The next block to write in file order, once read (and, where the calling
  // thread reads, its last line read whole and the block given out);
  // nullptr when none is left.
  LineWork* next_to_write() {
    if (workers_read_) return feed_.next();
    for (;;) {
      read_ahead();
      LineWork* w = feed_.next();
      if (w == nullptr) {
        if (blocks_.input().exhausted()) return nullptr;
        continue;
      }
      if (w == open_) {
        blocks_.complete(*w);
        open_ = nullptr;
        hand_out(*w);
      }
      return w;
    }
  }

  // Blocks read here up to the depth, without waiting for input while
  // answers are there to write; a block that ends inside a line is left
  // open, to be completed when it is the next to write.
  void read_ahead() {
    const records::BlockInput& input = blocks_.input();
    std::size_t queued = feed_.size();
    while (open_ == nullptr && queued < depth_ && !input.exhausted()) {
      LineWork& w = feed_.place();
      if (!blocks_.read(w, queued == 0)) return;
      feed_.push();
      ++queued;
      if (LineBlocks::ends_inside_line(w.block, input.exhausted())) {
        open_ = &w;
        return;
      }
      hand_out(w);
    }
  }

  // A block read here numbered and answered, by a worker or here.
  void hand_out(LineWork& w) {
    blocks_.number(w);
    if (workers_) {
      feed_.give(w);
    } else {
      here_.answer(w);
    }
  }

  void append(std::string_view bytes) {
    if (!bytes.empty()) out_.lend_records(bytes);
  }

  // The blocks written whose answers the output holds no more (lent to it
  // and handed over, or copied in once they hold half the ring) freed for
  // the next blocks.
  void free_written() {
    if (out_.lends() && lent_blocks_ < std::max<std::size_t>(depth_ / 2, 1)) return;
    out_.own_lent();
    for (; lent_blocks_ > 0; --lent_blocks_) feed_.free();
  }

  // A block's answers, each refusal warned of in its place (keep_going) or
  // ending the run there.
  void write(const LineWork& w) {
    const records::Input& in = blocks_.input().unit();
    const std::string_view answers = w.answers;
    std::size_t from = 0;
    for (const Refusal& r : w.refusals) {
      append(answers.substr(from, r.at - from));
      from = r.at;
      if (r.hole) {
        records::flush_pending();
        write_to_stderr(hole_line(in, r) + "\r\n");
        continue;
      }
      const int n = message_of(r.failure);
      std::string line = refusal_line(in, r, n);
      if (!run_.keep_going) records::stop_run(line, records::failure_status(n));
      records::flush_pending();  // the answers before it first, as on one terminal
      const std::string severe = std::string(records::PROGRAM_TAG) + ": severe";
      line.replace(0, severe.size(), std::string(records::PROGRAM_TAG) + ": warning");
      write_to_stderr(line + "\r\n");
      ++passed_over_;
    }
    append(answers.substr(from));
  }

  const LineRun& run_;
  LineBlocks blocks_;
  records::Output& out_;
  LineAnswerer here_;  // the calling thread's
  LineFeed feed_{blocks_};
  LineWork* open_ = nullptr;     // the last block read here, ending inside a line
  std::size_t lent_blocks_ = 0;  // blocks written, not yet freed (free_written)
  std::uint64_t passed_over_ = 0;
  bool workers_ = false;
  bool workers_read_ = false;
  std::size_t depth_ = 1;
  Crew crew_;  // joined before the blocks go
};

}  // namespace

std::uint64_t answer_lines(const LineRun& run, int threads) {
  return LinePipeline(run, threads).run();
}

}  // namespace zolvek::tool
