// The JSON texts of the API: strings escaped, numbers in their shortest form
// that reads back to the same value.
#pragma once

#include <string>
#include <string_view>

namespace zolvek::serve::json {

// `text` as a JSON string with its quotes: '"', '\' and control characters
// escaped (\n, \r, \t, any other as \u00XX); other bytes as they are.
void put_string(std::string& out, std::string_view text);

// The shortest decimal that reads back to `value` (std::to_chars), with an
// exponent from 2^53 on; a NaN as null.
void put_number(std::string& out, double value);
void put_number(std::string& out, float value);

}  // namespace zolvek::serve::json
