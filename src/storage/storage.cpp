#include "storage/storage.h"

#include <cstddef>
#include <type_traits>

namespace zolvek::storage {

// The members follow each other without gaps, as the blocks are laid out.
static_assert(std::is_standard_layout_v<Data2D> && std::is_standard_layout_v<Valor2D> &&
              std::is_standard_layout_v<DataXYZ>);
static_assert(offsetof(Data2D, XAXIS) == sizeof(double) * GRID_CAPACITY * GRID_CAPACITY);
static_assert(offsetof(Data2D, YAXIS) == offsetof(Data2D, XAXIS) + sizeof(double) * GRID_CAPACITY);
static_assert(sizeof(Data2D) == sizeof(double) * GRID_CAPACITY * (GRID_CAPACITY + 2));
static_assert(offsetof(Valor2D, YKNOT) == sizeof(double) * KNOT_CAPACITY);
static_assert(offsetof(Valor2D, XYCOEF) == 2 * sizeof(double) * KNOT_CAPACITY);
static_assert(sizeof(Valor2D) == sizeof(double) * (2 * KNOT_CAPACITY + COEF_CAPACITY));
static_assert(offsetof(DataXYZ, OBSLAT) == sizeof(float) * OBS_CAPACITY);
static_assert(offsetof(DataXYZ, OBSVAL) == 2 * sizeof(float) * OBS_CAPACITY);
static_assert(sizeof(DataXYZ) == 3 * sizeof(float) * OBS_CAPACITY);

// Static storage: zero at start, alive for the whole run.
Data2D DATA_2D{};
Valor2D VALOR_2D{};
DataXYZ DATAXYZ{};

}  // namespace zolvek::storage
