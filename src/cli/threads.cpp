#include "cli/threads.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "records/io/failure.h"

namespace zolvek::cli {

std::size_t whole_number(std::string_view text, std::size_t low, std::size_t high) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value < low ||
      value > high)
    return 0;
  return value;
}

std::optional<std::size_t> threads_setting() {
  const char* setting = std::getenv("ZOLVEK_THREADS");
  if (setting == nullptr) return std::nullopt;
  return whole_number(setting, 1, MOST_THREADS);
}

int affinity_cores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::clamp(CPU_COUNT(&cores), 1, MOST_THREADS);
}

int thread_count() {
  const std::optional<std::size_t> setting = threads_setting();
  if (!setting) return affinity_cores();
  if (*setting == 0) {
    records::stop_run(std::string(records::PROGRAM_TAG) + ": " + std::string(THREADS_SETTING_ERROR),
                      records::USAGE_STATUS);
  }
  return static_cast<int>(*setting);
}

}  // namespace zolvek::cli
