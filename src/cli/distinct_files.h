// Files that a program writes must not be files that it reads, nor one
// another: writing one would destroy what is still to be read (a run reading
// its own answers back grows without end, a grid replaced by one answer).
//
// Names are compared by the file they reach, after following links (device
// and inode), so a symbolic or a hard link to a file read is the same file.
// Only regular files are compared: standard streams and devices
// (/dev/null, /dev/stdout, a terminal, a pipe) may stand for several files.
// A file to be written that does not exist yet stands for the entry that
// opening it will create, its dangling links followed to the name they end
// at: two such names that end at one name in one folder are one file (a
// link valores_malos.dat -> valores.dat, both missing), and no file read.
// The comparison is made again, on the descriptors, as each file is opened
// (records/io/opened_files.h), so that a link made meanwhile is refused too.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace zolvek::cli {

// A file to be written that is the same file as another of the program's.
struct SameFile {
  std::string_view written;  // the name of the file to be written
  std::string_view other;    // the name of the file read or written with it
  bool other_is_written;     // true when `other` is written too
};

// The first file of `writes` that is a file of `reads`, else the first that
// is an earlier file of `writes`; nothing when all are distinct.
std::optional<SameFile> same_file(std::span<const std::string_view> reads,
                                  std::span<const std::string_view> writes);

// Called before any file is touched: when same_file() finds a pair, ends the
// run with exit status 2 and one line on standard error naming both files,
// "<command>: the output file <path> is the same file as the input file <path>;
// nothing was written" (paths made absolute; "output file" for a pair of
// written files). Otherwise has the files compared again as they are opened,
// with the same line.
void refuse_same_files(std::string_view command, std::span<const std::string_view> reads,
                       std::span<const std::string_view> writes);

}  // namespace zolvek::cli
