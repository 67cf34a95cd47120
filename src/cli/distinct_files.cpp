#include "cli/distinct_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "records/io/failure.h"
#include "records/io/opened_files.h"

namespace zolvek::cli {
namespace {

// The file that a name stands for: an existing regular file (device and
// inode), or the entry that opening the name for writing would create (the
// folder's device and inode, and the entry's name in it).
struct Identity {
  dev_t device;
  ino_t inode;
  std::string created;  // empty for an existing file
  bool operator==(const Identity&) const = default;
};

// Links followed at most, as the system follows them before it gives ELOOP.
constexpr int MOST_LINKS = 40;

// The entry that opening a missing name for writing creates: the name
// itself, or the name that its chain of dangling links ends at (a relative
// link read from the link's folder), in its folder. Nothing when no entry
// would be created (a folder on the way missing, a name ending in a slash).
std::optional<Identity> entry_created(std::string_view name) {
  namespace fs = std::filesystem;
  fs::path path(name);
  for (int links = 0; links <= MOST_LINKS; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) return std::nullopt;
      std::error_code error;
      const fs::path target = fs::read_symlink(path, error);
      if (error) return std::nullopt;
      path = target.is_absolute() ? target : path.parent_path() / target;
      continue;
    }
    if (errno != ENOENT || !path.has_filename()) return std::nullopt;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat where {};
    if (::stat(folder.c_str(), &where) != 0 || !S_ISDIR(where.st_mode)) return std::nullopt;
    return Identity{where.st_dev, where.st_ino, path.filename().string()};
  }
  return std::nullopt;
}

// The regular file that the name reaches, links followed.
std::optional<Identity> regular_file(std::string_view name) {
  struct stat info {};
  if (::stat(std::string(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, {}};
}

// The file that a name to be written stands for: the one it reaches, or the
// one that opening it would create.
std::optional<Identity> written_file(std::string_view name) {
  struct stat info {};
  if (::stat(std::string(name).c_str(), &info) != 0 && errno == ENOENT) return entry_created(name);
  return regular_file(name);
}

template <typename Identify>
std::vector<std::optional<Identity>> identities(std::span<const std::string_view> names,
                                                Identify identify) {
  std::vector<std::optional<Identity>> found;
  for (std::string_view name : names) found.push_back(identify(name));
  return found;
}

}  // namespace

std::optional<SameFile> same_file(std::span<const std::string_view> reads,
                                  std::span<const std::string_view> writes) {
  const auto read = identities(reads, regular_file);
  const auto written = identities(writes, written_file);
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
