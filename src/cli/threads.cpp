/*
 * Settles the thread count from ZOLVEK_THREADS or, when that is unset, from the CPU affinity.
 */
#include "cli/threads.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "records/io/failure.h"

namespace zolvek::cli {

// Zero doubles as the failure value, so `low` should be at least 1. from_chars accepts no leading
// space or sign, and the end test refuses "8x".
std::size_t whole_number(std::string_view text, std::size_t low, std::size_t high) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value < low ||
      value > high)
    return 0;
  return value;
}

int thread_count() {
  if (const char* setting = std::getenv("ZOLVEK_THREADS")) {
    const std::size_t n = whole_number(setting, 1, MOST_THREADS);
    // A variable set to an empty text also ends up here.
    if (n == 0) {
      records::stop_run(std::string(records::PROGRAM_TAG) +
                            ": ZOLVEK_THREADS must be a whole number from 1 to 1024",
                        records::USAGE_STATUS);
    }
    return static_cast<int>(n);
  }
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::clamp(CPU_COUNT(&cores), 1, MOST_THREADS);
}

}  // namespace zolvek::cli
