// An independent, slow reference for the number fields: the exact decimal
// expansion of a double, rounded in decimal (nearest, ties to even), laid out
// by the field rules. The fast formatters are checked against it.
#pragma once

#include <cstdint>
#include <string>

namespace zolvek::fuzz {

// The free-form writer's fields: 12 characters for an integer, 15 for a
// single real (7 significant digits, 2 exponent digits), 24 for a double
// real (15 and 3).
std::string reference_integer(std::int32_t value);
std::string reference_real(double value, int width, int digits, int exponent_digits);
inline std::string reference_real(float value) {
  return reference_real(value, 15, 7, 2);
}
inline std::string reference_real(double value) {
  return reference_real(value, 24, 15, 3);
}

// The answer file's fixed-point field of the given width and decimals; a
// value that is not finite gives asterisks like a value too wide.
std::string reference_fixed(double value, int width, int decimals);

}  // namespace zolvek::fuzz
