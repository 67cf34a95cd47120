// The observation storage of the calibration routines, static for the whole
// run and zero at start; and the capacity of its arrays. (Grids and models
// are values sized by their geometry: grid/grid.h, spline/model.h.)
#pragma once

#include <array>

namespace zolvek::storage {

inline constexpr int OBS_CAPACITY = 250'000;  // observations

struct DataXYZ {
  std::array<float, OBS_CAPACITY> OBSLON;
  std::array<float, OBS_CAPACITY> OBSLAT;
  std::array<float, OBS_CAPACITY> OBSVAL;
};

extern DataXYZ DATAXYZ;

}  // namespace zolvek::storage
