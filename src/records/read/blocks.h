// An input unit read in blocks: the face of the records layer for a loop
// that takes many reads of two numbers at once.
//
// A block is a piece of the unit's bytes that ends at a record's end (or at
// the file's end, or, for a record longer than a block, inside it). In a
// block the fast stage takes the run of plain records at a position
// (plain_run), and the full reader takes one read at a position for
// whatever else follows (BlockInput::read): it reads the blocks in place,
// then the file, and tells where it ended. Both give exactly the values,
// query state and failures of a loop of records::read on the unit.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/plain_records.h"
#include "records/read/reader.h"
#include "records/read/record_shapes.h"

namespace zolvek::records {

// The records that a run of plain_run takes at most at once.
inline constexpr std::size_t RUN_BATCH = 128;

struct PlainRun {
  const char* end;    // behind the last record taken (the start when none)
  std::size_t count;  // records taken
};

// Behind the blank records (blanks or tabs, then LF or CR LF) at p, within
// [p, end). A read starting at them gives what one starting behind them
// gives: the full reader passes over them to the first value (and no blank
// record is the end-of-file record).
inline const char* after_blank_records(const char* p, const char* end) {
  for (;;) {
    const char* q = p;
    while (q < end && plain::is_blank(*q)) ++q;
    if (q < end && *q == '\n') {
      p = q + 1;
    } else if (end - q >= 2 && q[0] == '\r' && q[1] == '\n') {
      p = q + 2;
    } else {
      return p;
    }
  }
}

// One record of plain_run, at p: behind any blank records, by its shape
// or else by the plain-record path; nullptr when the record is not plain.
inline const char* plain_run_record(const char* p, const char* end, std::span<double, 2> query,
                                    RecordShapes<QueryShape>& shapes) {
  p = after_blank_records(p, end);
  const char* next = shapes.read(p, end, query);
  return next != nullptr ? next : read_plain_record(p, end, query);
}

// The line ends of up to a kilobyte of bytes, found at once: 64-byte masks
// of LFs, then the offsets of their bits in a row, so that where each line
// starts is known before any line is read.
class LineEnds {
 public:
  static constexpr std::size_t PIECES = 16;  // of 64 bytes

  // Finds those of the whole 64-byte pieces from `from` within [from, end).
  void find(const char* from, const char* end) {
    base_ = from;
    count_ = 0;
    const auto pieces = std::min(PIECES, static_cast<std::size_t>(end - from) / 64);
    for (std::size_t w = 0; w < pieces; ++w) {
      std::uint64_t bits = shape::line_ends64(from + 64 * w);
      const auto offset = static_cast<std::uint16_t>(64 * w);
      // Four each time, kept or not (most pieces hold two or three); the
      // top bit set spares the test for no bit.
      for (std::size_t j = 0; j < 4; ++j) {
        const int lowest = std::countr_zero(bits | std::uint64_t{1} << 63);
        at_[count_] = static_cast<std::uint16_t>(offset + lowest);
        count_ += bits != 0 ? 1 : 0;
        bits &= bits - 1;
      }
      for (; bits != 0; bits &= bits - 1) {
        at_[count_++] = static_cast<std::uint16_t>(offset + std::countr_zero(bits));
      }
    }
  }
  std::size_t count() const { return count_; }
  // Behind the i-th line end found (i < count()).
  const char* after(std::size_t i) const { return base_ + at_[i] + 1; }

 private:
  const char* base_ = nullptr;
  std::size_t count_ = 0;
  std::array<std::uint16_t, PIECES * 64 + 4> at_;
};

// The run of plain two-number records (plain_records.h), each after any
// blank records (blanks or tabs, then LF or CR LF: the full reader passes
// over them to the first value), that begins at p within [p, end): fills
// LAT[i], LON[i] of up to LAT.size() records. Blank records before a record
// that is not plain are left to the full reader.
//
// The usual records are taken a run at a time: the line ends of the next
// kilobyte first, then each line by the shape learnt for its length (a
// shaped record is no blank record); any other record by plain_run_record,
// and the line ends found anew behind it.
inline PlainRun plain_run(const char* p, const char* end, std::span<double> LAT,
                          std::span<double> LON, RecordShapes<QueryShape>& shapes) {
  const char* const start = p;
  std::size_t n = 0;
  std::array<double, 2> query;
  const std::span<double, 2> values(query);
  LineEnds lines;
  std::size_t line = 0;
  lines.find(p, end);
  while (n < LAT.size()) {
    if (line >= lines.count()) {
      lines.find(p, end);
      line = 0;
    }
    const char* next = line < lines.count() ? lines.after(line) : end;
    ++line;
    if (end - p < QueryShape::READ || !shapes.read_line(p, next - p, values)) {
      next = plain_run_record(p, end, values, shapes);
      if (next == nullptr) break;
      line = lines.count();
    }
    LAT[n] = query[0];
    LON[n] = query[1];
    ++n;
    p = next;
  }
  return {n == 0 ? start : p, n};
}

// Where the next run can start when none starts at p: behind the blank
// records at p and the record after them, which is not plain. A run
// starting at any of those blank records would stop at that same record, so
// they are passed over at once, and each byte is looked at once.
inline const char* behind_record_not_plain(const char* p, const char* end) {
  p = after_blank_records(p, end);
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  return lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
}

// Every run of plain records in [p, end) (p at a record's start), in order,
// taken in batches by take(p, end) (plain_run into the caller's arrays):
// on_batch(run, taken) for each batch, `run` the start of the run it
// belongs to (blank records before its first record included). Between
// runs, each record that is not plain is passed over with the blank records
// before it.
template <typename Take, typename OnBatch>
void for_each_run(const char* p, const char* end, Take&& take, OnBatch&& on_batch) {
  const char* run = nullptr;  // the start of the run that the next batch continues
  while (p < end) {
    const PlainRun taken = take(p, end);
    if (taken.count == 0) {
      run = nullptr;
      p = behind_record_not_plain(p, end);
      continue;
    }
    if (run == nullptr) run = p;
    on_batch(run, taken);
    p = taken.end;
  }
}

// A block of an input unit's bytes.
struct Block {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::uint64_t offset = 0;        // of its first byte in the file
  bool starts_mid_record = false;  // its first bytes continue the block before's last record

  const char* begin() const { return data.get(); }
  const char* end() const { return data.get() + size; }
  std::uint64_t end_offset() const { return offset + size; }
  // The bytes from the file offset `at` (within the block) on.
  std::string_view from(std::uint64_t at) const {
    return {begin() + (at - offset), static_cast<std::size_t>(end_offset() - at)};
  }
};

// Blocks read ahead, in file order.
using Blocks = std::span<const Block* const>;

// A value that cannot be read, on a unit whose records are named
// (BlockInput::name_records): thrown by BlockInput::read in place of
// failures 59 and 64, for the caller to report or to pass over.
struct BadValue {
  int number;
  RecordPlace place;
};

// The blocks of a connected input unit, read from its file, and the full
// reader's reads across them.
class BlockInput final : private HeldBytes, private ValueFailure {
 public:
  BlockInput(int unit, std::size_t block_size);
  ~BlockInput() override;
  BlockInput(const BlockInput&) = delete;
  BlockInput& operator=(const BlockInput&) = delete;

  // Reads the next block into b: the bytes held back from the block before,
  // then the file's, up to the block size, cut behind the last LF (what
  // follows is held back for the next block). Without `may_wait` it reads
  // only what the file has ready and gives no block until a record's end is
  // there; with it (no other block is left to answer), it hands every ended
  // answer to the system before each read of the file, and waits for a
  // record's end (or the file's end) if need be. False when no block
  // is given: nothing ready, or nothing left but the file's end or a failed
  // read (which the full reader meets and reports).
  bool next_block(Block& b, bool may_wait);

  // The same for a plain file, by any one thread at a time that neither
  // waits nor hands answers over: the file read through a descriptor of its
  // own (read_apart), which shares the unit's place in the file, without
  // touching the unit, so that a reader on another thread never meets a
  // unit that a failure has closed. A failed read ends the blocks; the full
  // reader meets it again and reports it.
  bool read_block(Block& b);
  // Opens the file for read_block (a second descriptor of the unit's open
  // file); false when it cannot be.
  bool read_apart();

  // One read of the full reader at the file offset `at`: the bytes of
  // `blocks` (the first holding `at`, or none), then those held back, then
  // the file. `at` is set to where the read ended. Bytes of the file that
  // the read took beyond the blocks, and did not consume, are held back for
  // the next block.
  ReadResult read(std::uint64_t& at, Blocks blocks, std::span<double> items);

  // Passes over the rest of the record at the file offset `at` (its end
  // included), as read() reads; `at` is set to the next record.
  void skip_record(std::uint64_t& at, Blocks blocks);

  // For a unit read as a filter (Input::read_as_filter), before the first
  // block: in place of failures 59 and 64, read() throws BadValue, which
  // names the value's record, `at` set inside that record.
  void name_records();

  // The unit read.
  const Input& unit() const { return in_; }

  // Whether the file has bytes ready now (a plain file always has).
  bool ready() const;
  // The blocks of the file when it is a plain file (its size known, an
  // empty file's none); nothing for any other.
  std::optional<std::size_t> blocks_in_file() const;
  // The file offset where the next block starts.
  std::uint64_t next_offset() const { return held_offset_; }
  // The file at its end (or failed) for the reads so far.
  bool file_over() const { return file_at_end_ || file_.file_over(); }
  // Nothing held back and the file at its end (or failed): no more blocks.
  bool exhausted() const { return held_size_ == 0 && file_over(); }
  // The same two for read_block's reading alone, which never looks at the
  // unit (a failure on another thread may have closed it meanwhile).
  bool file_over_apart() const { return file_at_end_; }
  bool exhausted_apart() const { return held_size_ == 0 && file_at_end_; }

 private:
  std::string_view next() override;
  [[noreturn]] void value_failed(int n, Input& in, std::string_view text) override;
  void hold(const char* from, std::size_t n);
  // The start of the next block: the held bytes, room for the rest.
  void start_block(Block& b);
  // Cuts a block behind its last LF, holding back what follows; false, the
  // bytes held back, when no record's end has come yet.
  bool cut_block(Block& b);
  // Lends the blocks from the offset `at` to the unit's reader; settle()
  // takes them back and returns where the reader ended.
  void lend(std::uint64_t at, Blocks blocks);
  std::uint64_t settle();
  // The line ends read from the file behind the reader's position.
  std::uint64_t line_ends_ahead(const Input& in) const;

  Input& in_;
  Input::BlockAccess file_;  // the unit's file, and the bytes lent to its reader
  const int fd_;             // the unit's file
  const std::size_t block_size_;
  std::unique_ptr<char[]> held_;  // bytes read and not yet in a block
  std::size_t held_size_ = 0;
  std::size_t held_capacity_ = 0;
  std::uint64_t held_offset_ = 0;  // of the held bytes' first
  bool held_mid_record_ = false;

  // read_block's own reading: its descriptor, whether it met the file's
  // end, the line ends it read (counted when records are named).
  int apart_fd_ = -1;
  bool file_at_end_ = false;
  bool count_line_ends_ = false;
  std::uint64_t file_line_ends_ = 0;

  // The pieces lent to the full reader during read(), and the offset where
  // the next piece starts.
  Blocks lent_;
  std::size_t lent_next_ = 0;
  std::uint64_t lent_at_ = 0;
  bool held_lent_ = false;
};

}  // namespace zolvek::records
