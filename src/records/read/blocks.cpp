#include "records/read/blocks.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace zolvek::records {

BlockInput::BlockInput(int unit, std::size_t block_size)
    : in_(input(unit)), block_size_(std::max<std::size_t>(block_size, 1)) {
  // Whatever the unit had read already comes first.
  held_offset_ = in_.end_offset_ - static_cast<std::size_t>(in_.end_ - in_.begin_);
  hold(in_.begin_, static_cast<std::size_t>(in_.end_ - in_.begin_));
  in_.begin_ = in_.end_ = in_.data_.get();
}

bool BlockInput::ready() const {
  pollfd query{in_.fd_, POLLIN, 0};
  return ::poll(&query, 1, 0) != 0;
}

std::optional<std::size_t> BlockInput::blocks_in_file() const {
  struct stat file {};
  if (::fstat(in_.fd_, &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
  return (static_cast<std::size_t>(file.st_size) + block_size_ - 1) / block_size_;
}

void BlockInput::hold(const char* from, std::size_t n) {
  if (n > held_capacity_) {
    held_ = std::make_unique_for_overwrite<char[]>(n);
    held_capacity_ = n;
  }
  if (n > 0) std::memmove(held_.get(), from, n);
  held_size_ = n;
}

bool BlockInput::next_block(Block& b, bool may_wait) {
  const std::size_t room = std::max(block_size_, held_size_);
  if (b.capacity < room) {
    b.data = std::make_unique_for_overwrite<char[]>(room);
    b.capacity = room;
  }
  b.offset = held_offset_;
  b.starts_mid_record = held_mid_record_;
  b.size = held_size_;
  if (held_size_ > 0) std::memcpy(b.data.get(), held_.get(), held_size_);
  held_size_ = 0;
  bool record_end = std::memchr(b.data.get(), '\n', b.size) != nullptr;
  while (b.size < block_size_ && !in_.at_end_ && !in_.read_failed_) {
    // Answers already given are not kept waiting behind a pause of the
    // file: a block is cut at what has come. With no block left to answer,
    // every ended answer is handed over before the file is read.
    if (!ready() && (!may_wait || record_end)) break;
    if (may_wait) flush_pending();
    char* const to = b.data.get() + b.size;
    const std::size_t n = in_.read_file(to, b.capacity - b.size);
    if (n == 0 && !in_.read_failed_) in_.at_end_ = true;
    record_end = record_end || std::memchr(to, '\n', n) != nullptr;
    b.size += n;
  }
  if (!in_.at_end_ && !in_.read_failed_) {
    const char* const data = b.data.get();
    if (const void* lf = ::memrchr(data, '\n', b.size)) {
      const std::size_t kept = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
      hold(data + kept, b.size - kept);
      b.size = kept;
      held_mid_record_ = false;
    } else if (b.size < block_size_) {
      hold(data, b.size);  // no record's end yet: nothing to answer
      b.size = 0;
      return false;
    } else {
      held_mid_record_ = true;  // one record longer than a block
    }
  }
  held_offset_ = b.end_offset();
  return b.size > 0;
}

std::string_view BlockInput::next() {
  // Each piece starts where the one before ended: the bytes held back may
  // begin inside a block lent already (after a read stopped at a bad value,
  // kept going).
  while (const Block* b = lent_ != nullptr ? lent_->block(lent_next_) : nullptr) {
    ++lent_next_;
    if (b->end_offset() > lent_at_) {
      const std::string_view piece = b->from(std::max(lent_at_, b->offset));
      lent_at_ = b->end_offset();
      return piece;
    }
  }
  lent_ = nullptr;
  if (!held_lent_) {
    held_lent_ = true;
    if (held_offset_ + held_size_ > lent_at_) {
      const std::uint64_t from = std::max(lent_at_, held_offset_);
      lent_at_ = held_offset_ + held_size_;
      return {held_.get() + (from - held_offset_),
              static_cast<std::size_t>(held_offset_ + held_size_ - from)};
    }
  }
  return {};
}

void BlockInput::lend(std::uint64_t at, const BlockList& blocks) {
  lent_ = &blocks;
  lent_next_ = 0;
  lent_at_ = at;
  held_lent_ = false;
  in_.held_ = this;
  in_.begin_ = in_.end_ = in_.data_.get();
  in_.end_offset_ = at;
  in_.refill();
}

std::uint64_t BlockInput::settle() {
  const std::size_t unconsumed = static_cast<std::size_t>(in_.end_ - in_.begin_);
  const std::uint64_t end = in_.end_offset_ - unconsumed;
  if (in_.held_ == nullptr) {
    // The read went on into the file: what it did not consume is held back.
    hold(in_.begin_, unconsumed);
    held_offset_ = end;
    held_mid_record_ = false;
  } else if (held_lent_ && end > held_offset_) {
    const std::size_t used = static_cast<std::size_t>(end - held_offset_);
    hold(held_.get() + used, held_size_ - used);
    held_offset_ = end;
    held_mid_record_ = false;
  }
  in_.held_ = nullptr;
  in_.begin_ = in_.end_ = in_.data_.get();
  lent_ = nullptr;
  return end;
}

// Takes the blocks back when the read ends or stops at a bad value. A
// failure takes nothing back: it has closed the unit (and the run ends, or,
// under a test's end handler, unwinds past a unit that no longer exists).
ReadResult BlockInput::read(std::uint64_t& at, const BlockList& blocks, std::span<double> items) {
  lend(at, blocks);
  ReadResult result{};
  try {
    result = records::read(in_, items, AtEnd::Report);
  } catch (const BadValue&) {
    at = settle();
    throw;
  }
  at = settle();
  return result;
}

void BlockInput::skip_record(std::uint64_t& at, const BlockList& blocks) {
  lend(at, blocks);
  skip_rest_of_record(in_);
  at = settle();
}

void BlockInput::name_records(bool keep_going) {
  in_.value_failure_ = this;
  keep_going_ = keep_going;
}

std::uint64_t BlockInput::line_ends_ahead(const Input& in) const {
  auto line_ends = [](std::string_view bytes) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  };
  // The reader's bytes, then the pieces not lent to it yet: together every
  // byte read from the file behind its position.
  std::uint64_t ahead = line_ends({in.begin_, static_cast<std::size_t>(in.end_ - in.begin_)});
  for (std::size_t i = lent_next_; lent_ != nullptr && lent_->block(i) != nullptr; ++i) {
    const Block& b = *lent_->block(i);
    if (b.end_offset() > lent_at_) ahead += line_ends(b.from(std::max(lent_at_, b.offset)));
  }
  if (!held_lent_ && held_offset_ + held_size_ > lent_at_) {
    const std::uint64_t from = std::max(lent_at_, held_offset_);
    ahead += line_ends({held_.get() + (from - held_offset_),
                        static_cast<std::size_t>(held_offset_ + held_size_ - from)});
  }
  return ahead;
}

void BlockInput::value_failed(int n, Input& in, std::string_view text) {
  RecordPlace place{in.line_ends_read() - line_ends_ahead(in) + 1, std::string(text)};
  if (keep_going_) throw BadValue{n, std::move(place)};
  fail_at_record(n, in.unit(), in.name(), place);
}

}  // namespace zolvek::records
