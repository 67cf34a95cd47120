#include "cli/distinct_files.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/failure.h"
#include "records/opened_files.h"

namespace zolvek::cli {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// The regular file that the name reaches, links followed.
std::optional<Identity> regular_file(std::string_view name) {
  struct stat info {};
  if (::stat(std::string(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

std::vector<std::optional<Identity>> identities(std::span<const std::string_view> names) {
  std::vector<std::optional<Identity>> found;
  for (std::string_view name : names) found.push_back(regular_file(name));
  return found;
}

}  // namespace

std::optional<SameFile> same_file(std::span<const std::string_view> reads,
                                  std::span<const std::string_view> writes) {
  const auto read = identities(reads);
  const auto written = identities(writes);
  for (std::size_t w = 0; w < writes.size(); ++w) {
    if (!written[w]) continue;
    for (std::size_t r = 0; r < reads.size(); ++r) {
      if (read[r] == written[w]) return SameFile{writes[w], reads[r], false};
    }
  }
  for (std::size_t w = 0; w < writes.size(); ++w) {
    if (!written[w]) continue;
    for (std::size_t e = 0; e < w; ++e) {
      if (written[e] == written[w]) return SameFile{writes[w], writes[e], true};
    }
  }
  return std::nullopt;
}

void refuse_same_files(std::string_view command, std::span<const std::string_view> reads,
                       std::span<const std::string_view> writes) {
  if (const auto same = same_file(reads, writes)) {
    records::stop_run(
        records::same_file_line(command, same->written, same->other, same->other_is_written),
        records::USAGE_STATUS);
  }
  records::compare_opened_files(command);
}

}  // namespace zolvek::cli
