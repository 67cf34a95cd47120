// The executables that the fault tests run, and the support they run them with.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/child.h"
#include "support/expected.h"
#include "support/run_folder.h"

namespace zolvek::faults {

namespace fs = std::filesystem;

inline constexpr std::string_view TOOL = ZOLVEK_TOOL;
inline constexpr std::string_view CALIBRATE = ZOLVEK_CALIBRATE;
inline constexpr std::string_view MATRIX = ZOLVEK_MATRIX;

using test_support::as_nobody;
using test_support::Child;
using test_support::constant_grid;
using test_support::drop_privileges;
using test_support::failure_record;
using test_support::Launch;
using test_support::Options;
using test_support::Outcome;
using test_support::RunFolder;
using test_support::stdout_to;

}  // namespace zolvek::faults
