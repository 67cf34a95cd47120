// The file that OUTPUT.tif replaces, and the temporary file beside it that
// is written first and renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace zolvek::export_grid {

// What a write of OUTPUT.tif replaces: the name itself, or for a symbolic
// link the file at the end of its links (which need not exist yet).
struct OutputTarget {
  std::string path{};  // the name to replace or create
  // What stands at `path` when it is no file to replace ("a folder", "a
  // FIFO", ...); empty when `path` is a regular file or a new name.
  std::string_view refused_kind{};
  // False when the links cannot be followed to their end (a loop, an
  // unreadable link): no write can reach the file.
  bool reachable = true;
};

OutputTarget output_target(const std::string& name);

// A new file beside the target (".NAME.XXXXXX" in the target's folder),
// removed when the object goes unless it was renamed over the target. From
// the first one on, every terminating signal that the process can catch
// removes it before it ends the process by that signal, and a file-size limit
// fails the write (SIGXFSZ ignored) instead of ending the process.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool created() const { return created_; }
  const std::string& name() const { return name_; }

  // The file's bytes to the disk, then the file under the target's name,
  // provided the target is still a regular file or absent.
  bool commit();

 private:
  std::string target_;
  std::string name_;
  bool created_ = false;
};

}  // namespace zolvek::export_grid
