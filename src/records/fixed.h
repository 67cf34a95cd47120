// Fixed-point fields of the answer file: width w, d decimals, exact rounding
// of the stored value with ties to even, asterisks when the text is too wide.
#pragma once

namespace zolvek::records {

// Writes exactly `width` characters at out and returns out + width.
char* put_fixed(char* out, double value, int width, int decimals);
char* put_fixed(char* out, float value, int width, int decimals);

}  // namespace zolvek::records
