// The column choices that the calculator's fuzzers read their records in.
#pragma once

#include <array>
#include <cstdint>

#include "calculator/reading.h"

namespace zolvek::fuzz {

inline calculator::Columns columns_for(std::uint8_t choice) {
  using calculator::Columns;
  constexpr std::array<Columns, 5> choices{Columns{}, Columns{2, 1, 0, 0, true},
                                           Columns{1, 2, 3, 4, true}, Columns{2, 3, 0, 0, true},
                                           Columns{3, 1, 2, 0, false}};
  return choices[choice % choices.size()];
}

}  // namespace zolvek::fuzz
