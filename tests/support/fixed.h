// The general fixed-point field, the reference that the answer file's
// specialised fields (records/write/answer_format.h) are checked against: width w,
// d decimals, exact rounding of the stored value with ties to even,
// asterisks when the text is too wide.
//
// The field holds, right-justified: a minus sign when the value is negative
// and its rounded digits are not all zero (so neither negative zero nor a
// negative value that rounds to zero shows one), the integer digits ("0" when
// the integer part is zero), a point and the d decimals. A text wider than w
// gives w asterisks, and so do infinities and NaN: a reader of fixed columns
// sees at once that the field holds no number.
#pragma once

namespace zolvek::test_support {

// Writes exactly `width` characters at out and returns out + width.
// width >= 1, decimals >= 0. A single is rounded on its own exact value.
char* put_fixed(char* out, double value, int width, int decimals);
char* put_fixed(char* out, float value, int width, int decimals);

}  // namespace zolvek::test_support
