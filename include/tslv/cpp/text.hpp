// UTF-8 as the wire carries it, seen from the host's standard strings.
//
// The component writes a lone surrogate unit as the three bytes its value
// gives (ED A0 80 for D800) and reads those back as the same unit, so UTF-16
// text comes back unit for unit. Standard UTF-8 (std::string) has no
// surrogates: the strict forms below refuse them.
#ifndef TSLV_CPP_TEXT_HPP_
#define TSLV_CPP_TEXT_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <cstdint>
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

// True for well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF.
inline bool IsWellFormedUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t trailing = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) <= trailing) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t k = 2; k <= trailing; ++k) {
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    }
    p += trailing + 1;
  }
  return true;
}

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_TEXT_HPP_
