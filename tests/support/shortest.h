// The shortest text that reads back to the same number (std::to_chars), as
// the programs write values without a fixed number of decimals.
#pragma once

#include <charconv>
#include <string>

namespace zolvek::test_support {

template <typename Real>
std::string shortest(Real value) {
  char text[64];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

}  // namespace zolvek::test_support
