#include "tool/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/threads.h"
#include "records/blocks.h"
#include "records/units.h"
#include "tool/tool.h"

namespace zolvek::tool {
namespace {

// The batch of queries that a run of plain records gives, in the order of
// the file's two numbers: latitude and longitude, or the other way round.
struct Coordinates {
  std::span<double> first, second;
  bool lon_first;
  std::span<double> LAT() const { return lon_first ? second : first; }
  std::span<double> LON() const { return lon_first ? first : second; }
};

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

// A run of consecutive plain records of a block, each answered by a worker.
struct Run {
  std::uint32_t start;  // offsets in the block: its first record (blank records included) ...
  std::uint32_t end;    // ... and where it ends
  std::uint32_t first;  // its first answer
  std::uint32_t count;
  double LAT, LON;  // the query state after its last record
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
void answer_runs(Work& w, const Answering& with, records::RecordShapes<records::QueryShape>& shapes,
                 std::string_view record_end, bool lon_first) {
  const std::size_t answer_record = with.layout.length() + record_end.size();
  const char* const base = w.block.begin();
  const char* const end = w.block.end();
  const char* p = base;
  if (w.block.starts_mid_record) {
    const void* lf = std::memchr(p, '\n', w.block.size);
    p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
  char* answer = w.answers.get();
  std::array<double, records::RUN_BATCH> first, second;  // in the file's order
  const Coordinates batch{first, second, lon_first};
  bool in_run = false;
  while (p < end) {
    const records::PlainRun taken = records::plain_run(p, end, batch.first, batch.second, shapes);
    if (taken.count == 0) {
      in_run = false;
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
      continue;
    }
    if (!in_run) {
      const auto at = static_cast<std::uint32_t>((answer - w.answers.get()) / answer_record);
      w.runs.push_back({static_cast<std::uint32_t>(p - base), 0, at, 0, 0, 0});
    }
    in_run = true;
    answer = answer_batch(answer, batch.LAT().first(taken.count), batch.LON().first(taken.count),
                          with, record_end);
    Run& run = w.runs.back();
    run.count += static_cast<std::uint32_t>(taken.count);
    run.end = static_cast<std::uint32_t>(taken.end - base);
    run.LAT = first[taken.count - 1];  // the query state, in the file's order
    run.LON = second[taken.count - 1];
    p = taken.end;
  }
}

// The workers: each takes the next block of the queue. As many start as
// can; a thread that cannot be started leaves the others to do its part.
class Workers {
 public:
  Workers(int count, const spline::Surface& surface, const grid::Window& window,
          std::string_view record_end, const AnswerLayout& layout, bool lon_first,
          const StartThread& start) {
    for (int i = 0; i < count; ++i) {
      auto body = [this, &surface, &window, record_end, &layout, lon_first] {
        work(surface, window, record_end, layout, lon_first);
      };
      try {
        threads_.push_back(start ? start(body) : std::thread(body));
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t size() const { return threads_.size(); }

  void submit(Work* w) {
    w->done.store(false, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(w);
    }
    wake_.notify_one();
  }

 private:
  void work(const spline::Surface& surface, const grid::Window& window, std::string_view record_end,
            const AnswerLayout& layout, bool lon_first) {
    spline::SearchHint hint;  // each thread's own: it only makes nearby points cheap
    const Answering with{surface, window, hint, layout};
    records::RecordShapes<records::QueryShape> shapes;
    for (;;) {
      Work* w = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        w = queue_.front();
        queue_.pop_front();
      }
      answer_runs(*w, with, shapes, record_end, lon_first);
      w->done.store(true, std::memory_order_release);
      w->done.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Work*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The blocks that the budget allows in flight for blocks of `block` bytes.
std::size_t blocks_in_budget(std::size_t block) {
  return std::max<std::size_t>(READ_AHEAD_BUDGET / (block * MEMORY_PER_INPUT_BYTE), 1);
}

// The calling thread's part: blocks read ahead in order, each answered from
// where the next read starts.
class Pipeline final : private records::BlockList {
 public:
  Pipeline(const spline::Surface& surface, const grid::Window& window, int threads,
           const QueryFiles& files, std::array<double, 2>& QUERY, const StartThread& start,
           const Filtering& filtering)
      : layout_(files.layout),
        with_{surface, window, hint_, layout_},
        filtering_(filtering),
        record_end_(files.record_end),
        answer_record_(layout_.length() + record_end_.size()),
        unread_answer_(layout_.unread()),
        QUERY_(QUERY),
        out_(records::output(files.answer_unit)),
        input_(files.query_unit, block_bytes(threads)),
        workers_(worker_count(threads), surface, window, record_end_, layout_, filtering.lon_first,
                 start),
        depth_(workers_.size() == 0
                   ? 1
                   : std::min(2 * workers_.size(), blocks_in_budget(block_bytes(threads)))) {
    at_ = input_.next_offset();
    if (filtering.as_filter) input_.name_records(filtering.keep_going);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Returns the number of queries passed over (keep_going).
  std::uint64_t run() {
    for (;;) {
      read_ahead();
      if (works_.empty()) {
        // No block: the end of the file, a failed read, or bytes the full
        // reader takes from the file itself.
        if (!read_one()) return passed_over_;
        continue;
      }
      if (!answer_front()) return passed_over_;
      while (!works_.empty() && works_.front()->block.end_offset() <= at_) recycle_front();
    }
  }

 private:
  // The workers that the query file can keep busy: one a block, at most
  // `threads` (none on one thread, or for a file of one block or none: workers
  // would cost more to start than they save) and no more than the budget
  // has blocks for; all of them when its size is not known (a pipe).
  int worker_count(int threads) const {
    if (threads <= 1) return 0;
    std::size_t most =
        std::min(static_cast<std::size_t>(threads), blocks_in_budget(block_bytes(threads)));
    if (const std::optional<std::size_t> blocks = input_.blocks_in_file()) {
      most = *blocks > 1 ? std::min(most, *blocks) : 0;
    }
    return static_cast<int>(most);
  }

  // Reads blocks ahead, up to the depth, without waiting for input while
  // blocks are there to answer.
  void read_ahead() {
    while (works_.size() < depth_ && !input_.exhausted()) {
      std::unique_ptr<Work> w;
      if (spare_.empty()) {
        w = std::make_unique<Work>();
      } else {
        w = std::move(spare_.back());
        spare_.pop_back();
      }
      if (!input_.next_block(w->block, works_.empty())) {
        spare_.push_back(std::move(w));
        return;
      }
      // Workers take a block while their runs are what the calling thread
      // writes; when the reads are nearly all full reads (whose records the
      // runs do not serve), their work would only take cores from it, and
      // only every PROBE-th block is theirs, to see whether that changed.
      if (workers_.size() > 0 && (workers_serve_ || ++unserved_ % PROBE == 0)) {
        w->prepare(answer_record_);
        workers_.submit(w.get());
      } else {
        w->runs.clear();
      }
      works_.push_back(std::move(w));
    }
  }

  void recycle_front() {
    works_.front()->wait();
    spare_.push_back(std::move(works_.front()));
    works_.pop_front();
  }

  // The front block's answers from where the next read starts: a worker's
  // run that starts there, else the fast stage here, else the full reader.
  // False at the end of the file.
  bool answer_front() {
    const Work& w = *works_.front();
    w.wait();
    const records::Block& b = w.block;
    std::size_t run = 0;
    std::size_t from_runs = 0, here = 0;  // records answered by the runs, and on this thread
    while (at_ < b.end_offset()) {
      const auto offset = static_cast<std::uint32_t>(at_ - b.offset);
      while (run < w.runs.size() && w.runs[run].start < offset) ++run;
      if (run < w.runs.size() && w.runs[run].start == offset) {
        const Run& r = w.runs[run];
        out_.append_records(w.answers.get() + std::size_t{r.first} * answer_record_, r.count,
                            answer_record_);
        QUERY_ = {r.LAT, r.LON};
        at_ = b.offset + r.end;
        from_runs += r.count;
        continue;
      }
      const char* const from = b.begin() + offset;
      const Coordinates batch{first_, second_, filtering_.lon_first};
      const records::PlainRun taken =
          records::plain_run(from, b.end(), batch.first, batch.second, shapes_);
      if (taken.count > 0) {
        write_answers(batch.LAT().first(taken.count), batch.LON().first(taken.count));
        QUERY_ = {first_[taken.count - 1], second_[taken.count - 1]};
        at_ += static_cast<std::size_t>(taken.end - from);
        here += taken.count;
        continue;
      }
      // Blank records up to the block's end: the read starts behind them,
      // where the next block's runs take over again.
      if (records::after_blank_records(from, b.end()) == b.end()) {
        at_ = b.end_offset();
        continue;
      }
      if (!read_one()) return false;
      ++here;
    }
    if (!w.runs.empty() || from_runs + here > 0) workers_serve_ = from_runs >= here;
    return true;
  }

  const records::Block* block(std::size_t i) const override {
    return i < works_.size() ? &works_[i]->block : nullptr;
  }

  // One read of the full reader at the next read's place, and its answer.
  // False at the end of the file.
  bool read_one() {
    const std::array<double, 2> before = QUERY_;
    try {
      if (input_.read(at_, *this, QUERY_) != records::ReadResult::Done) return false;
    } catch (const records::BadValue& bad) {
      pass_over(bad, before);
      return true;
    }
    const Coordinates query{std::span(QUERY_).first(1), std::span(QUERY_).last(1),
                            filtering_.lon_first};
    write_answers(query.LAT(), query.LON());
    return true;
  }

  // A query whose value could not be read (keep_going): its warning, its
  // answer of asterisks, the query state from before it, and reading again
  // at the next record.
  void pass_over(const records::BadValue& bad, const std::array<double, 2>& before) {
    const records::Input& in = input_.unit();
    records::warn_at_record(bad.number, in.unit(), in.name(), bad.place);
    QUERY_ = before;
    char* answer = out_.reserve(answer_record_);
    std::memcpy(answer, unread_answer_.data(), unread_answer_.size());
    std::memcpy(answer + unread_answer_.size(), record_end_.data(), record_end_.size());
    out_.end_records(1, answer_record_);
    input_.skip_record(at_, *this);
    ++passed_over_;
  }

  // The answers of a batch, straight into the answer unit.
  void write_answers(std::span<const double> LAT, std::span<const double> LON) {
    answer_batch(out_.reserve(LAT.size() * answer_record_), LAT, LON, with_, record_end_);
    out_.end_records(LAT.size(), answer_record_);
  }

  spline::SearchHint hint_;  // the calling thread's
  const AnswerLayout layout_;
  const Answering with_;
  const Filtering filtering_;
  std::uint64_t passed_over_ = 0;
  const std::string_view record_end_;
  const std::size_t answer_record_;
  // The answer of a query that could not be read (keep_going): every field
  // asterisks, so that no coordinate of another query stands in it.
  const std::string unread_answer_;
  std::array<double, 2>& QUERY_;
  records::Output& out_;
  records::BlockInput input_;
  std::uint64_t at_ = 0;  // the file offset where the next read starts
  std::array<double, records::RUN_BATCH> first_, second_;  // in the file's order
  records::RecordShapes<records::QueryShape> shapes_;

  static constexpr unsigned PROBE = 16;
  bool workers_serve_ = true;
  unsigned unserved_ = 0;

  std::deque<std::unique_ptr<Work>> works_;  // read ahead, in file order
  std::vector<std::unique_ptr<Work>> spare_;
  Workers workers_;  // joined before the blocks go
  const std::size_t depth_;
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
  return Pipeline(surface, window, threads, files, QUERY, start, filtering).run();
}

}  // namespace zolvek::tool
