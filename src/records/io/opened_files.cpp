/*
 * Records the device and inode of each regular file a run's units open, and stops the run when one
 * file turns up under two names with at least one of them written. compare_opened_files has to
 * come first, since files opened before it are neither compared nor kept. forget_opened_files
 * drops the command along with the list, which turns the comparison off again.
 */
#include "records/io/opened_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "records/io/context.h"
#include "records/io/failure.h"

namespace zolvek::records {

std::string same_file_line(std::string_view command, std::string_view written,
                           std::string_view other, bool other_is_written) {
  std::string line(command);
  line += ": the output file " + absolute_path(written);
  line += other_is_written ? " is the same file as the output file "
                           : " is the same file as the input file ";
  line += absolute_path(other) + "; nothing was written";
  return line;
}

void compare_opened_files(std::string_view command) {
  Context::current().opened_files().command = std::string(command);
}

void check_opened_file(Context& run, int fd, std::string_view name, Access access) {
  OpenedFiles& state = run.opened_files();
  struct stat info {};
  if (!state.command || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  bool kept = false;
  for (const OpenedFiles::File& file : state.files) {
    if (file.device != info.st_dev || file.inode != info.st_ino) continue;
    if (file.name == name) {  // the program's own file, opened again
      // A name written, read and written again leaves two entries, one per access, so a later
      // second name meets both.
      kept = kept || file.access == access;
      continue;
    }
    if (file.access == Access::Read && access == Access::Read) continue;
    if (fd > STDERR_FILENO) ::close(fd);  // a unit's own descriptor, not a standard stream
    const bool writes = access == Access::Write;
    // The line is built before stop_run starts, because its close_all empties the list that file
    // refers to.
    stop_run(writes ? same_file_line(*state.command, name, file.name, file.access == Access::Write)
                    : same_file_line(*state.command, file.name, name, false),
             USAGE_STATUS);
  }
  if (!kept) state.files.push_back({info.st_dev, info.st_ino, std::string(name), access});
}

void forget_opened_files(Context& run) {
  run.opened_files() = OpenedFiles{};
}

}  // namespace zolvek::records
