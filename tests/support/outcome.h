// How a run of a program ended and what it left: the same record for a
// program run as a child process (child.h) and for routines run in this
// process with the end of the run turned into an exception (ending.h).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "support/files.h"

namespace zolvek::test_support {

// Files' contents by name; nothing for a file that is absent.
using Files = std::map<std::string, std::optional<std::string>>;

struct Outcome {
  // True when the run ended with an exit status: a child that exited, or
  // routines that ended the run. False when a signal ended the child or the
  // routines returned.
  bool exited = false;
  int status = -1;   // the low 8 bits of the exit status; -1 without one
  int signal = 0;    // the signal that ended the child, if any
  long peak_kb = 0;  // the child's peak resident memory
  std::string out;   // standard output, when captured
  std::string err;   // standard error, when captured
  Files files;       // the files the test kept after the run (keep)
};

// The named files of the folder as the run left them.
inline Files keep(const std::filesystem::path& folder, std::initializer_list<const char*> names) {
  Files files;
  for (const char* name : names) files[name] = read_whole_file(folder / name);
  return files;
}

}  // namespace zolvek::test_support
