// A small program that the failure tests run in a temporary folder: each
// scenario, named by the first argument, does what a routine of the tool
// would do and ends the run through the text-record layer.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "records/failure.h"
#include "records/reader.h"
#include "records/units.h"

namespace {

namespace rec = zolvek::records;
using rec::AtEnd;
using rec::end_run;
using rec::open_input;
using rec::open_output;
using rec::output;
using rec::read;
using rec::ReadResult;

// Reads single values, one per read, until the file fails the run.
void read_grid(int unit, AtEnd at_end) {
  double value = 0;
  while (read(unit, std::span(&value, 1), at_end) == ReadResult::Done) {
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
  if (scenario == "missing-input") {  // grid present, queries missing
    open_input(1, "ZOLVEK.dat");
    read_grid(1, AtEnd::Report);
    rec::close(1);
    open_input(1, "Input.dat");
    open_output(2, "Output.dat");
  } else if (scenario == "short-grid") {
    open_input(1, "ZOLVEK.dat");
    read_grid(1, AtEnd::Fail);
  } else if (scenario == "bad-observation") {  // answers written, then a bad value
    open_output(2, "Output.dat");
    open_input(1, "obs.dat");
    float observation[3];
    while (read(1, observation, AtEnd::Report) == ReadResult::Done) {
      output(2).write_record("kept");
    }
  } else if (scenario == "single-too-large") {
    open_input(1, "obs.dat");
    float value = 0;
    read(1, std::span(&value, 1), AtEnd::Fail);
  } else if (scenario == "full-device") {
    open_output(2, "valores.dat");
    output(2).write_record(" first");
    output(2).write_record(" second");
    open_output(1, "/dev/full");
    output(1).write_record(" lost");
    rec::close(1);
  } else if (scenario == "report") {  // standard output goes where the caller put it
    output(rec::STDOUT_UNIT).write_record(" report");
  } else if (scenario == "write-nothing") {
    open_output(2, "Output.dat");
  } else if (scenario == "write-one") {
    open_output(2, "Output.dat");
    output(2).write_record("new");
  } else if (scenario == "huge-value") {
    open_input(1, "big.dat");
    limit_memory(std::size_t{24} << 20);
    read_grid(1, AtEnd::Fail);
  } else {
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
  }
  end_run(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return run(argv[1]);
}
