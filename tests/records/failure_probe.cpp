// A small program that a failure test runs in a temporary folder: the
// scenario, named by the first argument, does what a routine of the tool
// would do in a process whose address space is limited, and ends the run
// through the text-record layer.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"

namespace {

namespace rec = zolvek::records;
using rec::AtEnd;
using rec::ReadResult;

// Reads one value per read until the file fails the run.
void read_grid(int unit, AtEnd at_end) {
  double value = 0;
  while (rec::read(unit, std::span(&value, 1), at_end) == ReadResult::Done) {
  }
}

// Limits the address space to what the process uses now plus some room.
void limit_memory(std::size_t room) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit bound{limit, limit};
  if (::setrlimit(RLIMIT_AS, &bound) != 0) std::perror("setrlimit");
}

int run(std::string_view scenario) {
  if (scenario == "huge-value") {  // a value longer than the memory left
    rec::open_input(1, "big.dat");
    limit_memory(std::size_t{24} << 20);
    read_grid(1, AtEnd::Fail);
  } else {
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
  }
  rec::end_run(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return run(argv[1]);
}
