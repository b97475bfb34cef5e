// Bytes written as hexadecimal text in tests, and back.
#ifndef TSLV_TESTS_HEX_H_
#define TSLV_TESTS_HEX_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// "40 05 01 41" -> {0x40, 0x05, 0x01, 0x41}
inline std::vector<std::uint8_t> Hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  int digits = 0;
  unsigned value = 0;
  for (char c : text) {
    int nibble = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : -1;
    // Any other character is skipped, even between the two digits of a byte, so "4 0" and "40"
    // both give 0x40.
    if (nibble < 0) continue;
    value = value * 16 + static_cast<unsigned>(nibble);
    if (++digits == 2) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      digits = 0;
      value = 0;
    }
  }
  // A last digit without a partner is dropped: "41 4" gives only 0x41.
  return bytes;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Holds a space, two digits and the closing zero. The first byte goes without the space because
  // text is still empty then.
  char cell[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
    text += cell;
  }
  return text;
}

#endif  // TSLV_TESTS_HEX_H_
