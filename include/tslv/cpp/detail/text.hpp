// UTF-8 as the wire carries it, seen from the host's standard strings.
//
// The component writes a lone surrogate unit as the three bytes its value
// gives (ED A0 80 for D800) and reads those back as the same unit, so UTF-16
// text comes back unit for unit. Standard UTF-8 (std::string) has no
// surrogates: the strict forms below refuse them.
#ifndef TSLV_CPP_DETAIL_TEXT_HPP_
#define TSLV_CPP_DETAIL_TEXT_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tslv::detail {

inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The bytes the component's writer makes of the text.
inline std::size_t Utf8Length(std::u16string_view text) noexcept {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

// Writes the text's UTF-8 at out, which has room for 3 bytes a unit, and
// returns the bytes written. A lone surrogate takes three bytes, or, when
// `strict`, ends the conversion: the result is then npos.
inline constexpr std::size_t kNotConverted = ~std::size_t{0};
inline std::size_t EncodeUtf8(std::u16string_view text, std::uint8_t* out, bool strict) noexcept {
  std::uint8_t* const start = out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      *out++ = static_cast<std::uint8_t>(c);
      continue;
    }
    if (c < 0x800) {
      *out++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
      *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      *out++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
      *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    if (strict && (IsHighSurrogate(c) || IsLowSurrogate(c))) return kNotConverted;
    *out++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
  return static_cast<std::size_t>(out - start);
}

// The length of the sequence that starts at p, a lead byte of 80 or
// above, where it is well-formed: shortest forms only, nothing above
// U+10FFFF, and surrogates (ED A0..BF xx) only where `surrogates`; else 0.
inline std::size_t SequenceLength(const unsigned char* p, const unsigned char* end,
                                  bool surrogates) noexcept {
  const unsigned char lead = *p;
  std::size_t trailing = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) <= trailing) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k <= trailing; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return trailing + 1;
}

// True for well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF.
inline bool IsWellFormedUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = SequenceLength(p, end, /*surrogates=*/false);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// The bytes from p on that are ASCII and not 00: where the first 00 byte or
// byte of 80 and above lies, or `end`. Eight bytes a step.
inline const std::uint8_t* SkipPlainAscii(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // A byte of 00 borrows and shows a high bit, as does a byte of 80 and up.
    if (((word - kOnes) | word) & kHighs) break;
    p += 8;
  }
  while (p < end && *p != 0 && *p < 0x80) ++p;
  return p;
}

// UTF-8 as the wire carries it, to UTF-16, as the component reads it:
// surrogates written alone in three bytes come back as their unit. False
// where the bytes would not come back the same from the text they give: an
// ill-formed sequence, or a pair written as two surrogates of three bytes.
inline bool DecodeWireUtf8(const std::uint8_t* p, std::size_t n, std::u16string& out) {
  out.resize(n);
  char16_t* to = out.data();
  const std::uint8_t* const end = p + n;
  bool after_lone_high = false;  // the last unit was a high surrogate of three bytes
  while (p < end) {
    if (*p < 0x80) {
      const std::uint8_t* const run = SkipPlainAscii(p, end);
      while (p < run) *to++ = *p++;
      if (p < end && *p == 0) *to++ = *p++;
      after_lone_high = false;
      continue;
    }
    const std::size_t length = SequenceLength(p, end, /*surrogates=*/true);
    if (length == 0) return false;
    char32_t c = *p & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      after_lone_high = false;
      continue;
    }
    if (IsLowSurrogate(c) && after_lone_high) return false;
    after_lone_high = IsHighSurrogate(c);
    *to++ = static_cast<char16_t>(c);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_TEXT_HPP_
