// The characters of a text shown in a report line: which of them are
// control characters, so that a name or an argument cannot move the
// terminal's cursor, change its colours or end the line.
//
// The text is read as UTF-8. A control character is a C0 byte (below 0x20),
// DEL (0x7F), a C1 character U+0080 to U+009F in its UTF-8 form (0xC2 0x80
// to 0xC2 0x9F), or a byte 0x80 to 0x9F that belongs to no well-formed UTF-8
// sequence (a terminal that reads bytes as Latin-1 takes it for a C1
// control: 0x9B begins an escape sequence there). Every other byte,
// well-formed or not, is printable here and shown as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace zolvek::records {

// One character at the start of a text: its length in bytes and whether it
// is a control character.
struct Character {
  std::size_t size;
  bool control;
};

namespace characters_detail {

// The well-formed UTF-8 sequences by their first byte (Unicode's table of
// well-formed byte sequences): the length, and the range of the second byte
// (the later bytes are 0x80 to 0xBF).
struct Lead {
  unsigned char first_low, first_high;
  std::size_t size;
  unsigned char second_low, second_high;
};
inline constexpr Lead LEADS[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed UTF-8 sequence of two or more bytes at the
// start of `text`, or 0.
constexpr std::size_t sequence_size(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (const Lead& lead : LEADS) {
    if (byte(0) < lead.first_low || byte(0) > lead.first_high) continue;
    if (text.size() < lead.size || byte(1) < lead.second_low || byte(1) > lead.second_high)
      return 0;
    for (std::size_t i = 2; i < lead.size; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return lead.size;
  }
  return 0;
}

}  // namespace characters_detail

// The first character of a non-empty `text`.
constexpr Character first_character(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x80) return {1, byte < 0x20 || byte == 0x7F};
  if (const std::size_t size = characters_detail::sequence_size(text); size != 0) {
    return {size, byte == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F};
  }
  return {1, byte <= 0x9F};
}

}  // namespace zolvek::records
