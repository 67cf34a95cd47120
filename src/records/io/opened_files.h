// The files that a run's units are connected to, compared by the file that
// each descriptor reaches (device and inode), not by name.
//
// The programs compare the names of the files they read and write before
// they touch any (cli/distinct_files.h); a link made after that comparison,
// while the grid is read say, would still make an output file one of the
// inputs. So every regular file that a unit connects is compared, as soon as
// it is opened and before anything of it is read or emptied, with those that
// the run connected before: one file under two names, one of them written,
// stops the run with the same line and status as the comparison at the
// start. The same name opened twice (the calibration writes, reads and
// writes valores_malos.dat) is one file of the program and is not refused.
// Devices, pipes and terminals stand for no one file and are not compared.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvek::records {

class Context;

enum class Access { Read, Write };

// The files of one run's units, kept by its context while they are compared.
struct OpenedFiles {
  struct File {
    dev_t device;
    ino_t inode;
    std::string name;
    Access access;
  };
  std::optional<std::string> command;  // set while the files are compared
  std::vector<File> files;
};

// "<command>: the output file <written> is the same file as the input file
// <other>; nothing was written" (the output file, when `other` is written
// too), both names made absolute.
std::string same_file_line(std::string_view command, std::string_view written,
                           std::string_view other, bool other_is_written);

// From now on, to the end of the calling thread's run, the units' files are
// compared; `command` names the program in the line that refuses a pair.
// Until then (tests, the library) nothing is compared or kept.
void compare_opened_files(std::string_view command);

// Compares the file that `fd`, just opened under `name` by a unit of `run`,
// reaches with the files the run connected before, then keeps it for later
// ones. On a pair, closes `fd` (unless it is a standard stream) and stops the
// run (USAGE_STATUS).
void check_opened_file(Context& run, int fd, std::string_view name, Access access);

// Forgets the files that `run` kept and compares no more: the run is over.
void forget_opened_files(Context& run);

}  // namespace zolvek::records
