// The texts the string benchmarks carry: ASCII, or Cyrillic, CJK and emoji
// mixed with ASCII, in whole characters.
#ifndef TSLV_BENCH_TEXT_SAMPLES_H_
#define TSLV_BENCH_TEXT_SAMPLES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plain_loops.h"

// About `bytes` bytes of UTF-8 text (no 00 byte).
inline std::u16string TextOf(std::size_t bytes, bool mixed) {
  struct Character {
    const char16_t* units;
    std::size_t utf8_bytes;
  };
  static const Character kAscii[] = {{u"t", 1}, {u"s", 1}, {u"l", 1}, {u"v", 1}};
  static const Character kMixed[] = {{u"\u0416", 2}, {u"\u4E2D", 3}, {u"\U0001F600", 4}, {u"a", 1}};
  const Character* set = mixed ? kMixed : kAscii;
  std::u16string text;
  std::size_t used = 0;
  for (std::size_t i = 0;; ++i) {
    const Character& c = set[i % 4];
    if (used + c.utf8_bytes > bytes) break;
    text += c.units;
    used += c.utf8_bytes;
  }
  while (used++ < bytes) text += u'x';
  return text;
}

inline std::vector<std::uint8_t> Utf8Of(const std::u16string& text) {
  std::vector<std::uint8_t> bytes(3 * text.size());
  bytes.resize(plain::Utf16ToUtf8(text.data(), text.size(), bytes.data()));
  return bytes;
}

#endif  // TSLV_BENCH_TEXT_SAMPLES_H_
