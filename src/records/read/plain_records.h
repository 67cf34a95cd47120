// The fast path of the free-form reader: plain records, read in one pass
// straight from the bytes, with exactly the values and the end of record
// that the full reader (reader.cpp) gives them.
//
// A plain record of n items (1 to 4) is: blanks or tabs, then n plain
// numbers (numbers.h) separated by blanks or tabs or by one comma with
// optional blanks or tabs around it, then anything up to and including the
// record's LF. Everything else (null values, slashes before the last item,
// repeat counts, quotes, logical values, D and Q exponents, an exponent of a
// sign alone or without digits, a read that continues on the next record, a
// record without LF in the bytes given) is not plain, and the caller hands
// it to the full reader at the same place.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "records/read/numbers.h"

namespace zolvek::records {
namespace plain {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace plain

// The plain record of items.size() numbers (1 to 4) that starts at p, within
// [p, end): fills the items and returns the start of the next record; returns
// nullptr, the items unchanged, when the record is not plain.
template <typename T, std::size_t N>
[[gnu::always_inline]] inline const char* read_plain_record(const char* p, const char* end,
                                                            std::span<T, N> items) {
  using namespace plain;
  constexpr std::size_t MOST = 4;
  if (items.empty() || items.size() > MOST) return nullptr;
  std::array<T, MOST> values;
  while (p < end && is_blank(*p)) ++p;
  for (std::size_t n = 0; n < items.size(); ++n) {
    if (n > 0) {  // p lies on the byte that ended the previous number
      const bool blank = is_blank(*p);
      while (p < end && is_blank(*p)) ++p;
      if (p < end && *p == ',') {
        ++p;
        while (p < end && is_blank(*p)) ++p;
      } else if (!blank) {
        return nullptr;  // a slash or the end of the record
      }
    }
    p = plain_number(p, end, values[n]);
    if (p == nullptr) return nullptr;
  }
  if (*p == '\n') {
    ++p;
  } else if (*p == '\r' && p[1] == '\n') {  // ends_value saw the LF
    p += 2;
  } else {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) return nullptr;
    p = static_cast<const char*>(lf) + 1;
  }
  std::copy_n(values.begin(), items.size(), items.begin());
  return p;
}

}  // namespace zolvek::records
