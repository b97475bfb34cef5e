/*
 * Turns bytes into spaced upper-case pairs and reads such text back, accepting lower case and
 * pairs with no space between them.
 */
#include "tools/inspect/hex.h"

namespace tslv::inspect {

void AppendHex(std::span<const std::uint8_t> bytes, std::string& text, bool continues) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text.reserve(text.size() + bytes.size() * 3);
  for (std::uint8_t byte : bytes) {
    if (continues) text += ' ';
    // From the second byte on a space is due, whatever the caller passed.
    continues = true;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  AppendHex(bytes, text);
  return text;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 3 + 1);
  // The first digit of an unfinished pair, or -1 between pairs. White space is accepted only at
  // -1, so "4005" gives two bytes while "4 0" gives null; empty text gives an empty vector.
  int high = -1;
  for (char c : text) {
    int nibble = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : -1;
    if (nibble < 0) {
      if ((c != ' ' && c != '\t' && c != '\n' && c != '\r') || high >= 0) return std::nullopt;
      continue;
    }
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

}  // namespace tslv::inspect
