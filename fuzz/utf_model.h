// UTF-8 as the fuzz targets expect the component to take and give it,
// written from the Unicode standard's table of well-formed byte sequences
// and sharing no code with the component's converters. The one leniency:
// a lone surrogate travels as the three bytes its value gives (ED A0 80 to
// ED BF BF) and decodes back to the same unit.
#ifndef TSLV_FUZZ_UTF_MODEL_H_
#define TSLV_FUZZ_UTF_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tslv::fuzz {

// One row of the table: lead bytes, the range of the second byte, and the
// length of the sequence. Every byte after the second lies in 80 to BF.
struct WellFormedRow {
  std::uint8_t lead_first, lead_last;
  std::uint8_t second_first, second_last;
  int length;
};

inline constexpr WellFormedRow kWellFormedSequences[] = {
    {0x00, 0x7F, 0x00, 0x00, 1},  //
    {0xC2, 0xDF, 0x80, 0xBF, 2},  //
    {0xE0, 0xE0, 0xA0, 0xBF, 3},  //
    {0xE1, 0xEC, 0x80, 0xBF, 3},  //
    {0xED, 0xED, 0x80, 0x9F, 3},  //
    {0xED, 0xED, 0xA0, 0xBF, 3},  // surrogate values, the leniency
    {0xEE, 0xEF, 0x80, 0xBF, 3},  //
    {0xF0, 0xF0, 0x90, 0xBF, 4},  //
    {0xF1, 0xF3, 0x80, 0xBF, 4},  //
    {0xF4, 0xF4, 0x80, 0x8F, 4},  //
};

// The length of the well-formed sequence that begins `bytes`, and its code
// point; 0 when none does (ill-formed, or cut off by the end of `bytes`).
inline int WellFormedPrefix(std::span<const std::uint8_t> bytes, char32_t* code_point) {
  if (bytes.empty()) return 0;
  const std::uint8_t lead = bytes[0];
  for (const WellFormedRow& row : kWellFormedSequences) {
    if (lead < row.lead_first || lead > row.lead_last) continue;
    const auto length = static_cast<std::size_t>(row.length);
    if (bytes.size() < length) return 0;
    if (length > 1 && (bytes[1] < row.second_first || bytes[1] > row.second_last)) continue;
    bool continued = true;
    for (std::size_t i = 2; i < length; ++i) continued &= bytes[i] >= 0x80 && bytes[i] <= 0xBF;
    if (!continued) return 0;
    static constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = lead & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) value = value << 6 | (bytes[i] & 0x3F);
    *code_point = value;
    return row.length;
  }
  return 0;
}

inline void AppendUtf16(std::u16string& text, char32_t code_point) {
  if (code_point < 0x10000) {
    text.push_back(static_cast<char16_t>(code_point));
  } else {
    const char32_t offset = code_point - 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
  }
}

// The text the bytes of a string hold: every well-formed sequence up to the
// first 00 byte, or up to the first sequence that is ill-formed or cut off.
inline std::u16string ModelText(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const int length = WellFormedPrefix(bytes, &code_point);
    if (length == 0 || code_point == 0) break;
    AppendUtf16(text, code_point);
    bytes = bytes.subspan(static_cast<std::size_t>(length));
  }
  return text;
}

// UTF-16 units as UTF-8: a pair as one four-byte sequence, any other unit,
// a lone surrogate included, as the sequence of its own value.
inline std::vector<std::uint8_t> ModelUtf8(std::u16string_view units) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t value = units[i];
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (value < 0x80) {
      out.push_back(static_cast<std::uint8_t>(value));
    } else if (value < 0x800) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | value >> 6));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
      out.push_back(static_cast<std::uint8_t>(0xE0 | value >> 12));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value >> 6 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x3F)));
    } else {
      out.push_back(static_cast<std::uint8_t>(0xF0 | value >> 18));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value >> 12 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value >> 6 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x3F)));
    }
  }
  return out;
}

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_UTF_MODEL_H_
