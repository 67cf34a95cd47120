// A number of many GB from a generator through a FIFO, which the tool must
// read to its end in bounded memory.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "programs.h"

namespace zolvek::faults {

// A peak far below the size of the records fed, far above the tool's own needs.
inline constexpr long MEMORY_BOUND_KB = 100 * 1024;

// A generator writes "1", `zeros` zeros and a line feed into the FIFO
// ZOLVEK.dat: a number far too large, which the tool reads to its end.
inline void expect_long_number_in_bounded_memory(const fs::path& grid, std::uint64_t zeros,
                                                 const Launch& tool) {
  ASSERT_EQ(::mkfifo(grid.c_str(), 0600), 0);
  Child reader(tool);
  const pid_t generator = ::fork();
  if (generator == 0) {
    const int fifo = ::open(grid.c_str(), O_WRONLY);
    std::string block(1 << 20, '0');
    block[0] = '1';
    std::uint64_t left = zeros + 1;
    while (fifo >= 0 && left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      if (::write(fifo, block.data(), n) != static_cast<ssize_t>(n)) ::_exit(1);
      block[0] = '0';
      left -= n;
    }
    ::_exit(::write(fifo, "\n", 1) == 1 ? 0 : 1);
  }
  const Outcome ended = reader.wait();
  int status = 0;
  ::waitpid(generator, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the generator was cut short";
  EXPECT_EQ(ended.status, 64) << ended.err;
  EXPECT_EQ(ended.err, failure_record(64, "input conversion error", 1, grid));
  EXPECT_LT(ended.peak_kb, MEMORY_BOUND_KB);
}

}  // namespace zolvek::faults
