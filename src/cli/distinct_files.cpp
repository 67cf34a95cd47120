/*
 * Finds files to be written that are also read, or written twice, by comparing device and inode
 * instead of names. same_file looks up every name first, then checks outputs against inputs, then
 * outputs against earlier outputs. refuse_same_files turns a match into one line and ends the run.
 */
#include "cli/distinct_files.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/io/failure.h"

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
  // stat follows links, and its failure, as for a missing file, gives no identity.
  if (::stat(std::string(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

std::vector<std::optional<Identity>> identities(std::span<const std::string_view> names) {
  std::vector<std::optional<Identity>> found;
  // One entry for each name, empty ones included, keeps the positions in step with `names`.
  for (std::string_view name : names) found.push_back(regular_file(name));
  return found;
}

}  // namespace

std::optional<SameFile> same_file(std::span<const std::string_view> reads,
                                  std::span<const std::string_view> writes) {
  const auto read = identities(reads);
  const auto written = identities(writes);
  for (std::size_t w = 0; w < writes.size(); ++w) {
    // Two empty optionals compare equal, so without this test a missing output would match a
    // missing input.
    if (!written[w]) continue;
    for (std::size_t r = 0; r < reads.size(); ++r) {
      if (read[r] == written[w]) return SameFile{writes[w], reads[r], false};
    }
  }
  for (std::size_t w = 0; w < writes.size(); ++w) {
    if (!written[w]) continue;
    // Looking only at e < w keeps a file from matching itself and meets each pair once.
    for (std::size_t e = 0; e < w; ++e) {
      if (written[e] == written[w]) return SameFile{writes[w], writes[e], true};
    }
  }
  return std::nullopt;
}

void refuse_same_files(std::string_view command, std::span<const std::string_view> reads,
                       std::span<const std::string_view> writes) {
  const auto same = same_file(reads, writes);
  if (!same) return;
  std::string line(command);
  line += ": the output file " + records::absolute_path(same->written);
  line += same->other_is_written ? " is the same file as the output file "
                                 : " is the same file as the input file ";
  line += records::absolute_path(same->other) + "; nothing was written";
  records::stop_run(line, records::USAGE_STATUS);
}

}  // namespace zolvek::cli
