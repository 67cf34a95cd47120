#include "storage/storage.h"

#include <cstddef>
#include <type_traits>

namespace zolvek::storage {

// The members follow each other without gaps, as the block is laid out.
static_assert(std::is_standard_layout_v<DataXYZ>);
static_assert(offsetof(DataXYZ, OBSLAT) == sizeof(float) * OBS_CAPACITY);
static_assert(offsetof(DataXYZ, OBSVAL) == 2 * sizeof(float) * OBS_CAPACITY);
static_assert(sizeof(DataXYZ) == 3 * sizeof(float) * OBS_CAPACITY);

// Static storage: zero at start, alive for the whole run.
DataXYZ DATAXYZ{};

}  // namespace zolvek::storage
