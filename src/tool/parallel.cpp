#include "tool/parallel.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/threads.h"
#include "records/failure.h"
#include "records/plain_records.h"
#include "records/reader.h"
#include "records/units.h"
#include "tool/tool.h"

namespace zolvek::tool {
namespace {

constexpr std::size_t ANSWER_RECORD = ANSWER_LENGTH + 2;  // CR LF included
// The blocks read ahead share this budget. A plain record has at least 4
// bytes ("1 2" and LF), and each costs an answer and two positions, so a
// block needs at most 14 bytes of memory per byte of input.
constexpr std::size_t READ_AHEAD_BUDGET = std::size_t{40} << 20;
constexpr std::size_t MEMORY_PER_INPUT_BYTE = 14;
constexpr std::size_t SMALLEST_BLOCK = std::size_t{16} << 10;
constexpr std::size_t LARGEST_BLOCK = std::size_t{1} << 20;

// A growing byte buffer that is not cleared on growth.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void reserve(std::size_t n) {
    if (n <= capacity) return;
    auto larger = std::make_unique_for_overwrite<char[]>(n);
    if (size > 0) std::memcpy(larger.get(), data.get(), size);
    data = std::move(larger);
    capacity = n;
  }
  void assign(const char* from, std::size_t n) {
    reserve(n);
    if (n > 0) std::memcpy(data.get(), from, n);
    size = n;
  }
};

// A run of consecutive plain records of a block, each answered.
struct Run {
  std::uint32_t first;  // its first record in Block::starts and Block::answers
  std::uint32_t count;
  std::uint32_t end;  // the offset where it ends: the next record, or the block's end
  double lat;         // the query state after its last record
  double lon;
};

// A piece of Input.dat that ends at a record's end (or at the file's end),
// and what a worker found in it.
struct Block {
  Bytes bytes;
  std::uint64_t offset = 0;        // of its first byte in the file
  bool starts_mid_record = false;  // its first bytes continue a record of the block before
  std::atomic<bool> done{false};

  std::vector<std::uint32_t> starts;  // the plain records' offsets
  // The places where the full reader may be handed bytes up to: the plain
  // records' starts and the runs' ends, in order.
  std::vector<std::uint32_t> syncs;
  Bytes answers;  // ANSWER_RECORD bytes per plain record
  std::vector<Run> runs;

  std::uint64_t end() const { return offset + bytes.size; }
  void wait() const { done.wait(false, std::memory_order_acquire); }
};

// A worker's pass over a block: every plain record read, evaluated and
// answered; every other record passed over to its LF.
void answer_block(Block& b, const spline::Surface& surface, const grid::Window& window,
                  spline::SearchHint& hint) {
  const char* const base = b.bytes.data.get();
  const char* const end = base + b.bytes.size;
  const char* p = base;
  if (b.starts_mid_record) {
    const void* lf = std::memchr(p, '\n', b.bytes.size);
    p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
  b.starts.clear();
  b.syncs.clear();
  b.runs.clear();
  b.answers.size = 0;
  b.answers.reserve(ANSWER_RECORD * static_cast<std::size_t>(std::count(p, end, '\n') + 1));
  char* answer = b.answers.data.get();
  bool in_run = false;
  std::array<double, 2> query;
  while (p < end) {
    const char* next = records::read_plain_record(p, end, std::span(query));
    const auto at = static_cast<std::uint32_t>(p - base);
    if (next == nullptr) {
      if (in_run) b.syncs.push_back(at);
      in_run = false;
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
      continue;
    }
    if (!in_run) b.runs.push_back({static_cast<std::uint32_t>(b.starts.size()), 0, 0, 0, 0});
    in_run = true;
    b.starts.push_back(at);
    b.syncs.push_back(at);
    const auto [LAT, LON] = query;
    const float VAL =
        window.takes_query(LAT, LON) ? static_cast<float>(surface(LON, LAT, hint)) : OUT_OF_WINDOW;
    put_answer(answer, LAT, LON, VAL);
    answer[ANSWER_LENGTH] = '\r';
    answer[ANSWER_LENGTH + 1] = '\n';
    answer += ANSWER_RECORD;
    Run& run = b.runs.back();
    ++run.count;
    run.end = static_cast<std::uint32_t>(next - base);
    run.lat = LAT;
    run.lon = LON;
    p = next;
  }
  b.answers.size = static_cast<std::size_t>(answer - b.answers.data.get());
}

// The workers: each takes the next block of the queue.
class Workers {
 public:
  Workers(int count, const spline::Surface& surface, const grid::Window& window) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &surface, &window] { work(surface, window); });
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

  void submit(Block* b) {
    b->done.store(false, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(b);
    }
    wake_.notify_one();
  }

 private:
  void work(const spline::Surface& surface, const grid::Window& window) {
    spline::SearchHint hint;  // each thread's own: it only makes nearby points cheap
    for (;;) {
      Block* b = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        b = queue_.front();
        queue_.pop_front();
      }
      answer_block(*b, surface, window, hint);
      b->done.store(true, std::memory_order_release);
      b->done.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Block*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The coordinator. It is also the byte source of the query unit while the
// full reader reads: it hands the reader the blocks' bytes from where the
// read starts, in pieces that end where a worker's answers may take over
// (sync points), then the bytes not yet in a block, then the file itself.
class Driver final : public records::ByteSource {
 public:
  Driver(const spline::Surface& surface, const grid::Window& window, int threads, std::size_t block,
         std::array<double, 2>& QUERY)
      : surface_(surface),
        window_(window),
        QUERY_(QUERY),
        in_(records::input(QUERY_UNIT)),
        out_(records::output(ANSWER_UNIT)),
        block_(block),
        depth_(2 * static_cast<std::size_t>(threads)),
        workers_(threads, surface, window) {
    in_.set_source(this);
  }
  // The unit keeps no pointer to the driver beyond run(); a failure closes
  // the unit itself.
  ~Driver() override = default;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void run() {
    while (!finished_) {
      read_ahead();
      if (blocks_.empty()) break;
      Block* front = blocks_.front().get();
      front->wait();
      const std::uint64_t generation = generation_;
      answer(*front);
      if (generation == generation_ && !finished_) recycle_front();
    }
    // The bytes left to the full reader, then the end of the file.
    while (!finished_) read_one();
    in_.set_source(nullptr);
  }

  std::size_t next(char* dst, std::size_t room) override {
    for (const auto& b : blocks_) {
      if (delivered_ >= b->end()) continue;
      b->wait();
      const auto at = static_cast<std::uint32_t>(delivered_ - b->offset);
      auto sync = std::upper_bound(b->syncs.begin(), b->syncs.end(), at);
      const std::size_t stop = sync != b->syncs.end() ? *sync : b->bytes.size;
      return deliver(dst, b->bytes.data.get() + at, std::min(room, stop - at));
    }
    // Beyond the blocks: the blocks read ahead are all passed over.
    detached_ = true;
    if (delivered_ < pending_offset_ + pending_.size) {
      const std::size_t at = static_cast<std::size_t>(delivered_ - pending_offset_);
      return deliver(dst, pending_.data.get() + at, std::min(room, pending_.size - at));
    }
    if (at_end_) return 0;
    if (read_failed_) in_.read_failed();
    if (!input_ready()) out_.flush();  // the read would wait: the answers go first
    const long n = in_.read_file(dst, room);
    if (n < 0) in_.read_failed();
    if (n == 0) at_end_ = true;
    delivered_ += static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n);
  }

 private:
  std::size_t deliver(char* dst, const char* from, std::size_t n) {
    std::memcpy(dst, from, n);
    delivered_ += n;
    return n;
  }

  // Whether a read of the file would not wait (always so for plain files).
  bool input_ready() const {
    pollfd query{in_.fd(), POLLIN, 0};
    return ::poll(&query, 1, 0) != 0;
  }

  // Reads blocks ahead, up to the depth. It does not wait for input while
  // blocks are there to answer; before it waits, every answer is handed to
  // the system.
  void read_ahead() {
    while (blocks_.size() < depth_ && !at_end_ && !read_failed_) {
      if (!blocks_.empty() && !input_ready()) return;
      if (blocks_.empty() && !input_ready()) out_.flush();
      std::unique_ptr<Block> b = read_block();
      if (!b) return;
      Block* submitted = b.get();
      blocks_.push_back(std::move(b));
      workers_.submit(submitted);
    }
  }

  // The next block: the pending bytes, then the file up to the block size,
  // cut behind the last LF (the rest stays pending). Null when there is
  // nothing more.
  std::unique_ptr<Block> read_block() {
    std::unique_ptr<Block> b;
    if (spare_.empty()) {
      b = std::make_unique<Block>();
    } else {
      b = std::move(spare_.back());
      spare_.pop_back();
    }
    Bytes& bytes = b->bytes;
    bytes.assign(pending_.data.get(), pending_.size);
    bytes.reserve(std::max(block_, pending_.size + SMALLEST_BLOCK / 4));
    b->offset = pending_offset_;
    b->starts_mid_record = pending_mid_record_;
    while (bytes.size < block_ && !at_end_ && !read_failed_) {
      if (bytes.size > 0 && std::memchr(bytes.data.get(), '\n', bytes.size) != nullptr &&
          !input_ready())
        break;
      const long n = in_.read_file(bytes.data.get() + bytes.size, bytes.capacity - bytes.size);
      if (n < 0) {
        read_failed_ = true;  // reported when the reader needs these bytes
      } else if (n == 0) {
        at_end_ = true;
      } else {
        bytes.size += static_cast<std::size_t>(n);
      }
    }
    pending_.size = 0;
    pending_mid_record_ = false;
    if (!at_end_ && !read_failed_) {
      const char* data = bytes.data.get();
      const void* lf = ::memrchr(data, '\n', bytes.size);
      if (lf != nullptr) {
        const std::size_t kept = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
        pending_.assign(data + kept, bytes.size - kept);
        bytes.size = kept;
      } else {
        pending_mid_record_ = true;  // one long record: the next block continues it
      }
    }
    pending_offset_ = b->end();
    if (bytes.size == 0) {
      spare_.push_back(std::move(b));
      return nullptr;
    }
    return b;
  }

  void recycle_front() {
    spare_.push_back(std::move(blocks_.front()));
    blocks_.pop_front();
  }

  // The answers of a block from where the next read starts: the workers'
  // answers of each run from the record where a read starts, the full
  // reader's for everything else.
  void answer(const Block& b) {
    const std::uint64_t generation = generation_;
    for (const Run& run : b.runs) {
      const std::uint64_t run_start = b.offset + b.starts[run.first];
      const std::uint64_t run_end = b.offset + run.end;
      while (next_read_ < run_start) {
        if (!read_one() || generation != generation_) return;
      }
      if (next_read_ >= run_end) continue;
      const auto first = b.starts.begin() + run.first;
      const auto last = first + run.count;
      const auto at =
          std::lower_bound(first, last, static_cast<std::uint32_t>(next_read_ - b.offset));
      if (at == last || b.offset + *at != next_read_)
        std::abort();  // a read ends at a record's end
      const auto record = static_cast<std::size_t>(at - b.starts.begin());
      out_.append_records(b.answers.data.get() + record * ANSWER_RECORD,
                          run.first + run.count - record, ANSWER_RECORD);
      QUERY_ = {run.lat, run.lon};
      next_read_ = delivered_ = run_end;
      in_.discard();
    }
    while (next_read_ < b.end()) {
      if (!read_one() || generation != generation_) return;
    }
  }

  // One read of the full reader and its answer, exactly as the sequential
  // loop does it. False at the end of the file.
  bool read_one() {
    if (records::read(QUERY_UNIT, QUERY_, records::AtEnd::Report) != records::ReadResult::Done) {
      finished_ = true;
      return false;
    }
    const auto [LAT, LON] = QUERY_;
    const float VAL = window_.takes_query(LAT, LON) ? static_cast<float>(surface_(LON, LAT, hint_))
                                                    : OUT_OF_WINDOW;
    put_answer(out_.reserve(ANSWER_LENGTH), LAT, LON, VAL);
    out_.commit(ANSWER_LENGTH);
    out_.end_record();
    next_read_ = delivered_ - static_cast<std::size_t>(in_.end() - in_.begin());
    if (detached_) attach_again();
    return true;
  }

  // After a read that went beyond the blocks read ahead: they are all passed
  // over; what the reader holds is where the blocks start again.
  void attach_again() {
    for (const auto& b : blocks_) b->wait();
    while (!blocks_.empty()) recycle_front();
    pending_.assign(in_.begin(), static_cast<std::size_t>(in_.end() - in_.begin()));
    pending_offset_ = next_read_;
    pending_mid_record_ = false;
    delivered_ = next_read_;
    in_.discard();
    detached_ = false;
    ++generation_;
  }

  const spline::Surface& surface_;
  const grid::Window& window_;
  std::array<double, 2>& QUERY_;
  records::Input& in_;
  records::Output& out_;
  const std::size_t block_;
  const std::size_t depth_;
  spline::SearchHint hint_;  // the coordinator's, for the full reader's queries

  std::deque<std::unique_ptr<Block>> blocks_;  // read ahead, in file order
  std::vector<std::unique_ptr<Block>> spare_;
  Bytes pending_;  // bytes read and not yet in a block
  std::uint64_t pending_offset_ = 0;
  bool pending_mid_record_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;

  std::uint64_t next_read_ = 0;   // where the next read starts
  std::uint64_t delivered_ = 0;   // bytes handed to the query unit, or passed over
  bool detached_ = false;         // the reader was handed bytes beyond the blocks
  std::uint64_t generation_ = 0;  // counts the times the blocks were dropped
  bool finished_ = false;

  Workers workers_;  // last: joined before the blocks go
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

void answer_in_parallel(const spline::Surface& surface, const grid::Window& window, int threads,
                        std::size_t block, std::array<double, 2>& QUERY) {
  Driver(surface, window, threads, block, QUERY).run();
}

}  // namespace zolvek::tool
