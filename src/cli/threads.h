// The number of threads a program works with, one rule for every program:
// ZOLVEK_THREADS when it is set, else the cores the process may run on.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zolvek::cli {

inline constexpr int MOST_THREADS = 1024;

// What a program says of a ZOLVEK_THREADS that is not such a number.
inline constexpr std::string_view THREADS_SETTING_ERROR =
    "ZOLVEK_THREADS must be a whole number from 1 to 1024";

// ZOLVEK_THREADS when it is set (a whole number from 1 to MOST_THREADS), else
// the number of cores in the process's CPU affinity (at most MOST_THREADS; 1
// when it cannot be read). A value that is not such a number ends the run
// with a one-line message on standard error and exit status 2, so a program
// asks before it touches any file.
int thread_count();

// ZOLVEK_THREADS: none when it is not set, 0 when it is not a whole number
// from 1 to MOST_THREADS, else its value.
std::optional<std::size_t> threads_setting();

// The number of cores in the process's CPU affinity, at most MOST_THREADS;
// 1 when it cannot be read.
int affinity_cores();

// The value of `text` when it is a whole number from `low` to `high`
// written as plain digits, else 0.
std::size_t whole_number(std::string_view text, std::size_t low, std::size_t high);

}  // namespace zolvek::cli
