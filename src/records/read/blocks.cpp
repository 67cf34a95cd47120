#include "records/read/blocks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zolvek::records {

BlockInput::BlockInput(int unit, std::size_t block_size)
    : in_(input(unit)),
      file_(in_),
      fd_(file_.fd()),
      block_size_(std::max<std::size_t>(block_size, 1)) {
  // Whatever the unit had read already comes first.
  const Input::BlockAccess::Unconsumed before = file_.take_back();
  held_offset_ = before.offset;
  hold(before.bytes.data(), before.bytes.size());
}

BlockInput::~BlockInput() {
  if (apart_fd_ >= 0) ::close(apart_fd_);
}

bool BlockInput::read_apart() {
  if (apart_fd_ < 0) apart_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return apart_fd_ >= 0;
}

bool BlockInput::ready() const {
  pollfd query{fd_, POLLIN, 0};
  return ::poll(&query, 1, 0) != 0;
}

std::optional<std::size_t> BlockInput::blocks_in_file() const {
  struct stat file {};
  if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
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

void BlockInput::start_block(Block& b) {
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
}

bool BlockInput::cut_block(Block& b) {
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
  return true;
}

bool BlockInput::next_block(Block& b, bool may_wait) {
  start_block(b);
  bool record_end = std::memchr(b.data.get(), '\n', b.size) != nullptr;
  while (b.size < block_size_ && !file_.file_over()) {
    // Answers already given are not kept waiting behind a pause of the
    // file: a block is cut at what has come. With no block left to answer,
    // every ended answer is handed over before the file is read.
    if (!ready() && (!may_wait || record_end)) break;
    if (may_wait) flush_pending();
    char* const to = b.data.get() + b.size;
    const std::size_t n = file_.read_file(to, b.capacity - b.size);
    record_end = record_end || std::memchr(to, '\n', n) != nullptr;
    b.size += n;
  }
  if (!file_.file_over() && !cut_block(b)) return false;
  held_offset_ = b.end_offset();
  return b.size > 0;
}

bool BlockInput::read_block(Block& b) {
  start_block(b);
  while (b.size < block_size_ && !file_at_end_) {
    char* const to = b.data.get() + b.size;
    const ssize_t n = ::read(apart_fd_, to, b.capacity - b.size);
    if (n > 0) {
      if (count_line_ends_)
        file_line_ends_ += static_cast<std::uint64_t>(std::count(to, to + n, '\n'));
      b.size += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      file_at_end_ = true;  // a failure is met again, and reported, by the full reader's own read
    }
  }
  if (!file_at_end_ && !cut_block(b)) return false;
  held_offset_ = b.end_offset();
  return b.size > 0;
}

std::string_view BlockInput::next() {
  // Each piece starts where the one before ended: the bytes held back may
  // begin inside a block lent already (after a read stopped at a bad value,
  // kept going).
  while (lent_next_ < lent_.size()) {
    const Block* b = lent_[lent_next_++];
    if (b->end_offset() > lent_at_) {
      const std::string_view piece = b->from(std::max(lent_at_, b->offset));
      lent_at_ = b->end_offset();
      return piece;
    }
  }
  lent_ = {};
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

void BlockInput::lend(std::uint64_t at, Blocks blocks) {
  lent_ = blocks;
  lent_next_ = 0;
  lent_at_ = at;
  held_lent_ = false;
  file_.lend(*this, at);
}

std::uint64_t BlockInput::settle() {
  const Input::BlockAccess::Unconsumed left = file_.take_back();
  const std::uint64_t end = left.offset;
  if (left.from_file) {
    // The read went on into the file: what it did not consume is held back.
    hold(left.bytes.data(), left.bytes.size());
    held_offset_ = end;
    held_mid_record_ = false;
  } else if (held_lent_ && end > held_offset_) {
    const std::size_t used = static_cast<std::size_t>(end - held_offset_);
    hold(held_.get() + used, held_size_ - used);
    held_offset_ = end;
    held_mid_record_ = false;
  }
  lent_ = {};
  return end;
}

// Takes the blocks back when the read ends or stops at a bad value. A
// failure takes nothing back: it has closed the unit (and the run ends, or,
// under a test's end handler, unwinds past a unit that no longer exists).
ReadResult BlockInput::read(std::uint64_t& at, Blocks blocks, std::span<double> items) {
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

void BlockInput::skip_record(std::uint64_t& at, Blocks blocks) {
  lend(at, blocks);
  skip_rest_of_record(in_);
  at = settle();
}

void BlockInput::name_records() {
  file_.report_values_to(*this);
  count_line_ends_ = true;
}

std::uint64_t BlockInput::line_ends_ahead(const Input& in) const {
  auto line_ends = [](std::string_view bytes) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  };
  // The reader's bytes, then the pieces not lent to it yet: together every
  // byte read from the file behind its position.
  std::uint64_t ahead = line_ends({in.begin(), static_cast<std::size_t>(in.end() - in.begin())});
  for (const Block* lent : lent_.subspan(std::min(lent_next_, lent_.size()))) {
    const Block& b = *lent;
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
  RecordPlace place{file_.line_ends_read() + file_line_ends_ - line_ends_ahead(in) + 1,
                    std::string(text)};
  throw BadValue{n, std::move(place)};
}

}  // namespace zolvek::records
