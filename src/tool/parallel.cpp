#include "tool/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/threads.h"
#include "records/io/units.h"
#include "records/read/blocks.h"
#include "tool/crew.h"
#include "tool/tool.h"

namespace zolvek::tool {
namespace {

// The blocks read ahead share this budget. A plain record has at least 4
// bytes ("1 2" and LF) and costs an answer; a run at least 6 (a plain
// record, then one that is not, as "x" and LF) and costs a Run: so a block
// needs at most 16 bytes of memory per byte of input.
constexpr std::size_t READ_AHEAD_BUDGET = std::size_t{32} << 20;
constexpr std::size_t SHORTEST_PLAIN = 4;
constexpr std::size_t SHORTEST_RUN = 6;
constexpr std::size_t MEMORY_PER_INPUT_BYTE = 16;
constexpr std::size_t SMALLEST_BLOCK = std::size_t{16} << 10;
constexpr std::size_t LARGEST_BLOCK = std::size_t{1} << 20;

// The blocks that the budget allows in flight for blocks of `block` bytes.
std::size_t blocks_in_budget(std::size_t block) {
  return std::max<std::size_t>(READ_AHEAD_BUDGET / (block * MEMORY_PER_INPUT_BYTE), 1);
}

// One thread's fast stage: runs of plain records taken into its batch, in
// the order of the file's two numbers (latitude and longitude, or the other
// way round), by the shapes it has learnt.
class RunTaker {
 public:
  explicit RunTaker(bool lon_first) : lon_first_(lon_first) {}

  records::PlainRun operator()(const char* p, const char* end) {
    return records::plain_run(p, end, first_, second_, shapes_);
  }
  // The coordinates of the first n records taken.
  std::span<const double> LAT(std::size_t n) const {
    return std::span(lon_first_ ? second_ : first_).first(n);
  }
  std::span<const double> LON(std::size_t n) const {
    return std::span(lon_first_ ? first_ : second_).first(n);
  }
  // The query state after the n-th record, in the file's order.
  std::array<double, 2> state(std::size_t n) const { return {first_[n - 1], second_[n - 1]}; }

 private:
  std::array<double, records::RUN_BATCH> first_, second_;
  records::RecordShapes<records::QueryShape> shapes_;
  bool lon_first_;
};

// A run of consecutive plain records of a block, each answered by a worker.
struct Run {
  std::uint32_t start;  // offsets in the block: its first record (blank records included) ...
  std::uint32_t end;    // ... and where it ends
  std::uint32_t first;  // its first answer
  std::uint32_t count;
  std::array<double, 2> state;  // the query state after its last record
};

// A block read ahead, and what a worker found in it.
struct Work {
  records::Block block;
  std::vector<Run> runs;
  std::unique_ptr<char[]> answers;
  std::size_t answers_capacity = 0;
  std::atomic<bool> done{true};

  // Room for every answer and run the block can have.
  void prepare(std::size_t answer_record) {
    const std::size_t records = block.size / SHORTEST_PLAIN + 1;
    if (answers_capacity < records * answer_record) {
      answers = std::make_unique_for_overwrite<char[]>(records * answer_record);
      answers_capacity = records * answer_record;
    }
    runs.clear();
    runs.reserve(block.size / SHORTEST_RUN + 1);
  }
  void wait() const { done.wait(false, std::memory_order_acquire); }
};

// A worker's pass over a block: every run of plain records answered; every
// other record passed over to its LF.
void answer_runs(Work& w, const Answering& with, RunTaker& take, std::string_view record_end) {
  const std::size_t answer_record = with.layout.length() + record_end.size();
  const char* const base = w.block.begin();
  const char* const end = w.block.end();
  const char* p = base;
  if (w.block.starts_mid_record) {
    const void* lf = std::memchr(p, '\n', w.block.size);
    p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
  char* answer = w.answers.get();
  const char* run_start = nullptr;
  records::for_each_run(p, end, take, [&](const char* run, const records::PlainRun& taken) {
    if (run != run_start) {
      run_start = run;
      const auto at = static_cast<std::uint32_t>((answer - w.answers.get()) / answer_record);
      w.runs.push_back({static_cast<std::uint32_t>(run - base), 0, at, 0, {}});
    }
    answer = answer_batch(answer, take.LAT(taken.count), take.LON(taken.count), with, record_end);
    Run& r = w.runs.back();
    r.count += static_cast<std::uint32_t>(taken.count);
    r.end = static_cast<std::uint32_t>(taken.end - base);
    r.state = take.state(taken.count);
  });
}

// The blocks read ahead, in file order, up to a depth; the blocks answered
// are kept for the next ones.
class BlockQueue {
 public:
  void set_depth(std::size_t depth) { depth_ = depth; }
  bool full() const { return works_.size() >= depth_; }
  bool empty() const { return works_.empty(); }
  Work& front() const { return *works_.front(); }

  // Where the next block is read into.
  std::unique_ptr<Work> spare() {
    if (spare_.empty()) return std::make_unique<Work>();
    std::unique_ptr<Work> w = std::move(spare_.back());
    spare_.pop_back();
    return w;
  }
  void keep(std::unique_ptr<Work> w) { spare_.push_back(std::move(w)); }
  void push(std::unique_ptr<Work> w) {
    blocks_.push_back(&w->block);
    works_.push_back(std::move(w));
  }
  // Takes the front block out (keep() it once its worker is done with it).
  std::unique_ptr<Work> pop() {
    std::unique_ptr<Work> w = std::move(works_.front());
    blocks_.erase(blocks_.begin());
    works_.pop_front();
    return w;
  }
  // The blocks, for the full reader.
  records::Blocks blocks() const { return blocks_; }

 private:
  std::deque<std::unique_ptr<Work>> works_;
  std::vector<const records::Block*> blocks_;  // of works_
  std::vector<std::unique_ptr<Work>> spare_;
  std::size_t depth_ = 1;
};

// Whether a block goes to the workers. Their runs serve while they are what
// the calling thread writes; when the reads are nearly all full reads (whose
// records the runs do not serve), their work would only take cores from it,
// and only every PROBE-th block is theirs, to see whether that changed.
class Serving {
 public:
  bool takes_block() { return serve_ || ++unserved_ % PROBE == 0; }
  // What a block gave: records answered from the workers' runs and on the
  // calling thread. A block with neither (blank records only) tells nothing.
  void learn(bool had_runs, std::size_t from_runs, std::size_t here) {
    if (had_runs || from_runs + here > 0) serve_ = from_runs >= here;
  }

 private:
  static constexpr unsigned PROBE = 16;
  bool serve_ = true;
  unsigned unserved_ = 0;
};

// The blocks between the input and the calling thread, shared with the
// workers under one lock: the queue read ahead, the blocks given to the
// workers to answer, and the turn to read the input, which one thread holds
// at a time. The calling thread takes it for each full read. On a plain file
// the workers read the blocks, each in its turn and then answering the block
// it read, so that the calling thread spends its time on writing; on any
// other file (a pipe, which may pause) the calling thread reads them.
class Feed {
 public:
  Feed(records::BlockInput& input, std::size_t answer_record)
      : input_(input), answer_record_(answer_record) {}

  // The depth of the queue, whether workers answer blocks, and whether they
  // read them.
  void set(std::size_t depth, bool workers, bool workers_read) {
    {
      std::lock_guard lock(mutex_);
      queue_.set_depth(depth);
      workers_ = workers;
      workers_read_ = workers_read;
    }
    work_.notify_all();
  }
  // Ends the workers' loops.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
  }

  // A worker's loop: the blocks given to it answered; on a plain file, the
  // next block read in its turn and answered.
  void work(const Answering& with, RunTaker& take, std::string_view record_end) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !given_.empty() || may_read(); });
      if (stopping_) return;
      Work* w = nullptr;
      if (!given_.empty()) {
        w = given_.front();
        given_.pop_front();
      } else {
        w = read_in_turn(lock);
        if (w == nullptr) continue;
      }
      lock.unlock();
      answer_runs(*w, with, take, record_end);
      w->done.store(true, std::memory_order_release);
      w->done.notify_all();
      lock.lock();
    }
  }

  // The calling thread's reading of blocks, on a file that the workers do
  // not read, up to the depth, without waiting for input while blocks are
  // there to answer.
  void read_ahead() {
    if (workers_read_) return;
    std::unique_lock lock(mutex_);
    while (!queue_.full() && !input_.exhausted()) {
      std::unique_ptr<Work> w = queue_.spare();
      const bool waits = queue_.empty();
      lock.unlock();
      const bool got = input_.next_block(w->block, waits);
      const bool served = got && workers_ && serving_.takes_block();
      if (served) {
        w->prepare(answer_record_);
        w->done.store(false, std::memory_order_relaxed);
      } else {
        w->runs.clear();
      }
      lock.lock();
      if (!got) {
        queue_.keep(std::move(w));
        return;
      }
      if (served) given_.push_back(w.get());
      queue_.push(std::move(w));
      if (served) work_.notify_one();
    }
  }

  // The front block, once it is read; nullptr when no block is left to
  // read before a full read.
  Work* front() {
    std::unique_lock lock(mutex_);
    front_.wait(lock, [this] {
      return !queue_.empty() || !workers_read_ || (!blocks_left_ && !turn_taken_);
    });
    return queue_.empty() ? nullptr : &queue_.front();
  }
  // The blocks that end before the file offset `at` given up, each once its
  // worker is done with it. A full read may have passed over blocks that no
  // worker has taken yet: they are waited for without the lock, which the
  // workers need to take them.
  void pop_before(std::uint64_t at) {
    {
      std::lock_guard lock(mutex_);
      while (!queue_.empty() && queue_.front().block.end_offset() <= at) {
        popped_.push_back(queue_.pop());
      }
    }
    if (popped_.empty()) return;
    for (const std::unique_ptr<Work>& w : popped_) w->wait();
    bool read = false;
    {
      std::lock_guard lock(mutex_);
      for (std::unique_ptr<Work>& w : popped_) queue_.keep(std::move(w));
      read = may_read();
    }
    popped_.clear();
    if (read) work_.notify_one();
  }

  // The calling thread's turn, for a full read of the blocks (blocks())
  // and the file. A failure does not give it back: no worker reads again.
  void take_turn() {
    std::unique_lock lock(mutex_);
    front_.wait(lock, [this] { return !turn_taken_; });
    turn_taken_ = true;
  }
  void give_turn() {
    bool read = false;
    {
      std::lock_guard lock(mutex_);
      turn_taken_ = false;
      blocks_left_ = !input_.exhausted();
      read = may_read();
    }
    if (read) work_.notify_one();  // one reader at a time
  }
  records::Blocks blocks() const { return queue_.blocks(); }

  void learn(bool had_runs, std::size_t from_runs, std::size_t here) {
    std::lock_guard lock(mutex_);
    serving_.learn(had_runs, from_runs, here);
  }

 private:
  bool may_read() const { return workers_read_ && !turn_taken_ && blocks_left_ && !queue_.full(); }

  // A worker's read of the next block in its turn: the block, when it is
  // the worker's to answer.
  Work* read_in_turn(std::unique_lock<std::mutex>& lock) {
    turn_taken_ = true;
    std::unique_ptr<Work> w = queue_.spare();
    lock.unlock();
    const bool got = input_.read_block(w->block);
    if (got) w->prepare(answer_record_);
    lock.lock();
    turn_taken_ = false;
    Work* answer = nullptr;
    if (!got) {
      blocks_left_ = false;
      queue_.keep(std::move(w));
    } else {
      if (serving_.takes_block()) {
        w->done.store(false, std::memory_order_relaxed);
        answer = w.get();
      } else {
        w->runs.clear();
      }
      queue_.push(std::move(w));
    }
    front_.notify_one();
    if (may_read()) work_.notify_one();  // the next block, by another worker
    return answer;
  }

  records::BlockInput& input_;
  const std::size_t answer_record_;
  bool workers_ = false;
  bool workers_read_ = false;

  std::mutex mutex_;
  std::condition_variable work_;   // the workers': a block given, a block to read, the end
  std::condition_variable front_;  // the calling thread's: a block read, the turn free
  BlockQueue queue_;
  std::vector<std::unique_ptr<Work>> popped_;  // the calling thread's, out of the queue
  std::deque<Work*> given_;
  Serving serving_;
  bool stopping_ = false;
  bool turn_taken_ = false;
  bool blocks_left_ = true;  // the workers may read a block
};

// The answers, written in the order of the queries on the answer unit.
class AnswerWriter {
 public:
  AnswerWriter(records::Output& out, std::string_view record_end, const AnswerLayout& layout)
      : out_(out),
        record_end_(record_end),
        record_(layout.length() + record_end.size()),
        unread_(layout.unread()) {}

  std::size_t record() const { return record_; }
  // The answers of a batch, evaluated straight into the unit.
  void write(std::span<const double> LAT, std::span<const double> LON, const Answering& with) {
    answer_batch(out_.reserve(LAT.size() * record_), LAT, LON, with, record_end_);
    out_.end_records(LAT.size(), record_);
  }
  // `count` answers of a worker.
  void copy(const char* answers, std::size_t count) {
    out_.append_records(answers, count, record_);
  }
  void write_unread() {
    char* answer = out_.reserve(record_);
    std::memcpy(answer, unread_.data(), unread_.size());
    std::memcpy(answer + unread_.size(), record_end_.data(), record_end_.size());
    out_.end_records(1, record_);
  }

 private:
  records::Output& out_;
  const std::string_view record_end_;
  const std::size_t record_;
  // The answer of a query that could not be read (keep_going): every field
  // asterisks, so that no coordinate of another query stands in it.
  const std::string unread_;
};

// A query whose value cannot be read, on a unit read as a filter: without
// keep_going, the failure that names its record ends the run; with it, the
// query gets its warning and an answer of asterisks, and is counted.
class KeepGoing {
 public:
  explicit KeepGoing(bool on) : on_(on) {}

  void pass_over(const records::BadValue& bad, const records::Input& in, AnswerWriter& answers) {
    if (!on_) records::fail_at_record(bad.number, in.unit(), in.name(), bad.place);
    records::warn_at_record(bad.number, in.unit(), in.name(), bad.place);
    answers.write_unread();
    ++passed_over_;
  }
  std::uint64_t passed_over() const { return passed_over_; }

 private:
  const bool on_;
  std::uint64_t passed_over_ = 0;
};

// The calling thread's part: blocks read ahead in order, each answered from
// where the next read starts.
class Pipeline {
 public:
  Pipeline(const spline::Surface& surface, const grid::Window& window, int threads,
           std::size_t block, const QueryFiles& files, std::array<double, 2>& QUERY,
           const StartThread& start, const Filtering& filtering)
      : layout_(files.layout),
        with_{surface, window, hint_, layout_},
        answers_(records::output(files.answer_unit), files.record_end, layout_),
        keep_going_(filtering.keep_going),
        lon_first_(filtering.lon_first),
        take_(filtering.lon_first),
        QUERY_(QUERY),
        input_(files.query_unit, block),
        at_(input_.next_offset()),
        feed_(input_, answers_.record()),
        crew_(start_workers(threads, block, files.record_end, start, filtering.as_filter)) {}
  ~Pipeline() { feed_.stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Returns the number of queries passed over (keep_going).
  std::uint64_t run() {
    for (;;) {
      feed_.read_ahead();
      if (Work* front = feed_.front()) {
        if (!answer_front(*front)) return keep_going_.passed_over();
        feed_.pop_before(at_);
      } else if (!read_one()) {
        // No block: the end of the file, a failed read, or bytes the full
        // reader takes from the file itself.
        return keep_going_.passed_over();
      }
    }
  }

 private:
  // The workers that the query file can keep busy: one a block, at most
  // `threads` (none on one thread, or for a file of one block or none: workers
  // would cost more to start than they save) and no more than the budget
  // has blocks for; all of them when its size is not known (a pipe). The
  // queue's depth follows from those that started.
  Crew start_workers(int threads, std::size_t block, std::string_view record_end,
                     const StartThread& start, bool as_filter) {
    if (as_filter) input_.name_records();  // before any block is read
    const std::optional<std::size_t> blocks = input_.blocks_in_file();
    std::size_t most = threads <= 1 ? 0 : std::min<std::size_t>(threads, blocks_in_budget(block));
    if (blocks) most = *blocks > 1 ? std::min(most, *blocks) : 0;
    const spline::Surface& surface = with_.surface;
    const grid::Window& window = with_.window;
    const bool lon_first = lon_first_;
    const AnswerLayout& layout = layout_;
    Crew crew(static_cast<int>(most), start,
              [this, &surface, &window, &layout, record_end, lon_first] {
                spline::SearchHint hint;  // each thread's own: it only makes nearby points cheap
                const Answering with{surface, window, hint, layout};
                RunTaker take(lon_first);
                feed_.work(with, take, record_end);
              });
    // The workers read a plain file's blocks when there are more than two:
    // with two, their answering is what the stream waits for, and reading
    // on the calling thread measured faster.
    const std::size_t n = crew.size();
    feed_.set(n == 0 ? 1 : std::min(2 * n, blocks_in_budget(block)), n > 0,
              n > 2 && blocks.has_value() && input_.read_apart());
    return crew;
  }

  // The front block's answers from where the next read starts: a worker's
  // run that starts there, else the fast stage here, else the full reader.
  // False at the end of the file.
  bool answer_front(const Work& w) {
    w.wait();
    const records::Block& b = w.block;
    std::size_t run = 0;
    std::size_t from_runs = 0, here = 0;  // records answered by the runs, and on this thread
    while (at_ < b.end_offset()) {
      const auto offset = static_cast<std::uint32_t>(at_ - b.offset);
      while (run < w.runs.size() && w.runs[run].start < offset) ++run;
      if (run < w.runs.size() && w.runs[run].start == offset) {
        const Run& r = w.runs[run];
        answers_.copy(w.answers.get() + std::size_t{r.first} * answers_.record(), r.count);
        QUERY_ = r.state;
        at_ = b.offset + r.end;
        from_runs += r.count;
        continue;
      }
      // A read starting at blank records gives what one starting behind
      // them gives: they are passed over once, here. Up to the block's end,
      // the next block's runs take over behind them.
      const char* const from = records::after_blank_records(b.begin() + offset, b.end());
      at_ = b.offset + static_cast<std::size_t>(from - b.begin());
      if (from == b.end()) continue;
      const records::PlainRun taken = take_(from, b.end());
      if (taken.count > 0) {
        answers_.write(take_.LAT(taken.count), take_.LON(taken.count), with_);
        QUERY_ = take_.state(taken.count);
        at_ += static_cast<std::size_t>(taken.end - from);
        here += taken.count;
        continue;
      }
      if (!read_one()) return false;
      ++here;
    }
    feed_.learn(!w.runs.empty(), from_runs, here);
    return true;
  }

  // One read of the full reader at the next read's place, in the calling
  // thread's turn, and its answer; a value that cannot be read is passed
  // over (or ends the run), the query state from before it kept, and reading
  // goes on at the next record. False at the end of the file.
  bool read_one() {
    const std::array<double, 2> before = QUERY_;
    feed_.take_turn();
    records::ReadResult result{};
    try {
      result = input_.read(at_, feed_.blocks(), QUERY_);
    } catch (const records::BadValue& bad) {
      keep_going_.pass_over(bad, input_.unit(), answers_);
      QUERY_ = before;
      input_.skip_record(at_, feed_.blocks());
      feed_.give_turn();
      return true;
    }
    feed_.give_turn();
    if (result != records::ReadResult::Done) return false;
    const std::size_t lat = lon_first_ ? 1 : 0;
    answers_.write(std::span(QUERY_).subspan(lat, 1), std::span(QUERY_).subspan(1 - lat, 1), with_);
    return true;
  }

  spline::SearchHint hint_;  // the calling thread's
  const AnswerLayout layout_;
  const Answering with_;
  AnswerWriter answers_;
  KeepGoing keep_going_;
  const bool lon_first_;
  RunTaker take_;
  std::array<double, 2>& QUERY_;
  records::BlockInput input_;
  std::uint64_t at_;  // the file offset where the next read starts
  Feed feed_;
  Crew crew_;  // joined before the blocks go
};

}  // namespace

std::size_t block_bytes(int threads) {
  if (const char* setting = std::getenv("ZOLVEK_BLOCK_BYTES")) {
    if (const std::size_t n = cli::whole_number(setting, 1, LARGEST_BLOCK)) return n;
  }
  const std::size_t blocks = 2 * static_cast<std::size_t>(threads);
  return std::clamp(READ_AHEAD_BUDGET / (blocks * MEMORY_PER_INPUT_BYTE), SMALLEST_BLOCK,
                    LARGEST_BLOCK);
}

std::uint64_t answer_queries(const spline::Surface& surface, const grid::Window& window,
                             int threads, const QueryFiles& files, std::array<double, 2>& QUERY,
                             const StartThread& start, const Filtering& filtering) {
  return Pipeline(surface, window, threads, block_bytes(threads), files, QUERY, start, filtering)
      .run();
}

}  // namespace zolvek::tool
