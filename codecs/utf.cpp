#include "codecs/utf.h"

#include <algorithm>

#include "codecs/ascii_runs.h"

namespace tslv {
namespace {

// Trailing bytes after a lead byte. Continuation bytes (80..BF) count 0 and
// are then refused as lead bytes; F8..FF name the 5- and 6-byte forms,
// which are always refused.
constexpr std::uint8_t kTrailingBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// What the lead and trailing bytes contribute beyond the value's own bits,
// by the number of trailing bytes.
constexpr std::uint32_t kSequenceOffsets[4] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080};

// Marks of the lead byte, by the length of the sequence.
constexpr std::uint8_t kLeadByteMarks[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kHighSurrogateLast = 0xDBFF;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;

// The bytes of one sequence, the length taken as the lead byte gives it.
inline bool IsLegalSequence(const std::uint8_t* source, std::size_t length) {
  const std::uint8_t lead = source[0];
  switch (length) {
    default:
      return false;
    case 4:
      if (source[3] < 0x80 || source[3] > 0xBF) return false;
      [[fallthrough]];
    case 3:
      if (source[2] < 0x80 || source[2] > 0xBF) return false;
      [[fallthrough]];
    case 2: {
      const std::uint8_t second = source[1];
      if (second > 0xBF) return false;
      switch (lead) {
        case 0xE0:
          if (second < 0xA0) return false;
          break;
        case 0xF0:
          if (second < 0x90) return false;
          break;
        case 0xF4:
          // Above U+10FFFF from 90 on; below 80 it is no continuation byte.
          if (second < 0x80 || second > 0x8F) return false;
          break;
        default:
          if (second < 0x80) return false;
      }
    }
      [[fallthrough]];
    case 1:
      if (lead >= 0x80 && lead < 0xC2) return false;
  }
  return lead <= 0xF4;
}

// Encodes characters while so many fit on both sides whatever they are (3
// bytes a unit at most, a pair taking 4 for its two), without further
// bounds checks; a unit is always a character of its own or half a pair.
// Returns true when it should be called again at once (a run of ASCII was
// moved, or every character fitted), false when the next character needs
// the careful way.
inline bool EncodePlainCharacters(const char16_t*& source_ref, const char16_t* source_end,
                                  std::uint8_t*& target_ref, std::uint8_t* target_end) {
  const char16_t* source = source_ref;
  std::uint8_t* target = target_ref;
  // One unit is held back, so that a high surrogate can look at the next.
  const auto units = static_cast<std::size_t>(source_end - source);
  std::size_t safe =
      std::min(units == 0 ? 0 : units - 1, static_cast<std::size_t>(target_end - target) / 3);
  bool again = false;
  while (safe > 0) {
    const char32_t unit = *source;
    if (unit < 0x80) {
      *target++ = static_cast<std::uint8_t>(unit);
      ++source;
      --safe;
      if (source[0] < 0x80) {
        NarrowAsciiRun(source, source_end, target, target_end);
        again = true;
        break;
      }
    } else if (unit < 0x800) {
      target[0] = static_cast<std::uint8_t>(0xC0 | (unit >> 6));
      target[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
      target += 2;
      ++source;
      --safe;
    } else if (unit >= kHighSurrogateFirst && unit <= kHighSurrogateLast &&
               source[1] >= kLowSurrogateFirst && source[1] <= kLowSurrogateLast) {
      if (safe < 2) break;
      const char32_t ch =
          ((unit - kHighSurrogateFirst) << 10) + (source[1] - kLowSurrogateFirst) + 0x10000;
      target[0] = static_cast<std::uint8_t>(0xF0 | (ch >> 18));
      target[1] = static_cast<std::uint8_t>(0x80 | ((ch >> 12) & 0x3F));
      target[2] = static_cast<std::uint8_t>(0x80 | ((ch >> 6) & 0x3F));
      target[3] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
      target += 4;
      source += 2;
      safe -= 2;
    } else {  // three bytes, lone surrogates among them
      target[0] = static_cast<std::uint8_t>(0xE0 | (unit >> 12));
      target[1] = static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      target[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
      target += 3;
      ++source;
      --safe;
    }
  }
  if (safe == 0 && source != source_ref) again = true;
  source_ref = source;
  target_ref = target;
  return again;
}

// Decodes characters while each plainly is a well-formed one and while so
// many fit on both sides whatever they are (4 bytes and 2 units at most),
// without further bounds checks. Returns true when it should be called
// again at once (a run of ASCII was moved, the cursors have moved on), false
// when the next character needs the careful way.
inline bool DecodePlainCharacters(const std::uint8_t*& source_ref, const std::uint8_t* source_end,
                                  char16_t*& target_ref, char16_t* target_end) {
  const std::uint8_t* source = source_ref;
  char16_t* target = target_ref;
  std::size_t safe = std::min(static_cast<std::size_t>(source_end - source) / 4,
                              static_cast<std::size_t>(target_end - target) / 2);
  bool again = false;
  for (; safe > 0; --safe) {
    const unsigned lead = source[0];
    if (lead < 0x80) {
      *target++ = static_cast<char16_t>(lead);
      ++source;
      if (*source < 0x80) {
        WidenAsciiRun(source, source_end, target, target_end);
        again = true;
        break;
      }
      continue;
    }
    const unsigned b1 = source[1];
    if (lead < 0xE0) {
      if (lead < 0xC2 || (b1 & 0xC0) != 0x80) break;
      *target++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (b1 & 0x3Fu));
      source += 2;
    } else if (lead < 0xF0) {
      const unsigned b2 = source[2];
      if (((b1 & 0xC0) | ((b2 & 0xC0) << 8)) != 0x8080 || (lead == 0xE0 && b1 < 0xA0)) break;
      *target++ =
          static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu));
      source += 3;
    } else {
      const unsigned b2 = source[2];
      const unsigned b3 = source[3];
      if (lead > 0xF3 || ((b1 & 0xC0) | ((b2 & 0xC0) << 8) | ((b3 & 0xC0) << 16)) != 0x808080 ||
          (lead == 0xF0 && b1 < 0x90)) {
        break;
      }
      const std::uint32_t ch =
          (((lead & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu)) -
          0x10000;
      target[0] = static_cast<char16_t>(kHighSurrogateFirst + (ch >> 10));
      target[1] = static_cast<char16_t>(kLowSurrogateFirst + (ch & 0x3FF));
      target += 2;
      source += 4;
    }
  }
  // Every character fitted: the next ones may too.
  if (safe == 0 && source != source_ref) again = true;
  source_ref = source;
  target_ref = target;
  return again;
}

}  // namespace

std::size_t DecodeWellFormedUtf8(const std::uint8_t* source, std::size_t length, char16_t* target,
                                 std::size_t capacity) {
  const std::uint8_t* const source_end = source + length;
  char16_t* const target_begin = target;
  char16_t* const target_end = target + capacity;
  // So many characters fit on both sides whatever they are (4 bytes and 2
  // units at most): a count, not a test of both ends, bounds each step.
  for (;;) {
    std::size_t safe = std::min(static_cast<std::size_t>(source_end - source) / 4,
                                static_cast<std::size_t>(target_end - target) / 2);
    if (safe == 0) break;
    do {
      const unsigned lead = source[0];
      char32_t ch;
      if (lead < 0x80) {
        if (source[1] < 0x80) {  // a run of ASCII: many a step
          WidenAsciiRun(source, source_end, target, target_end);
          break;
        }
        ch = lead;
        source += 1;
      } else if (lead < 0xE0) {
        ch = ((lead & 0x1Fu) << 6) | (source[1] & 0x3Fu);
        source += 2;
      } else if (lead < 0xF0) {
        ch = ((lead & 0x0Fu) << 12) | ((source[1] & 0x3Fu) << 6) | (source[2] & 0x3Fu);
        source += 3;
      } else {
        ch = ((lead & 0x07u) << 18) | ((source[1] & 0x3Fu) << 12) | ((source[2] & 0x3Fu) << 6) |
             (source[3] & 0x3Fu);
        source += 4;
      }
      if (ch >= 0x10000) {
        ch -= 0x10000;
        target[0] = static_cast<char16_t>(kHighSurrogateFirst + (ch >> 10));
        target[1] = static_cast<char16_t>(kLowSurrogateFirst + (ch & 0x3FF));
        target += 2;
      } else {
        *target++ = static_cast<char16_t>(ch);
      }
    } while (--safe != 0);
  }
  // The last few characters the careful way.
  ConvertUtf8ToUtf16(&source, source_end, &target, target_end);
  return static_cast<std::size_t>(target - target_begin);
}

bool IsLegalUtf8(const std::uint8_t* source, std::size_t length) {
  if (length == 0 || length != std::size_t{kTrailingBytes[source[0]]} + 1) return false;
  return IsLegalSequence(source, length);
}

ConversionResult ConvertUtf16ToUtf8(const char16_t** source_start, const char16_t* source_end,
                                    std::uint8_t** target_start, std::uint8_t* target_end) {
  const char16_t* source = *source_start;
  std::uint8_t* target = *target_start;
  ConversionResult result = ConversionResult::kOk;
  while (source < source_end) {
    if (EncodePlainCharacters(source, source_end, target, target_end)) continue;
    // One character the careful way: near either end.
    if (*source < 0x80) {
      NarrowAsciiRun(source, source_end, target, target_end);
      if (source < source_end && *source < 0x80) {  // stopped for want of room
        result = ConversionResult::kTargetExhausted;
        break;
      }
      continue;
    }
    const char16_t* const character_start = source;
    char32_t ch = *source++;
    if (ch >= kHighSurrogateFirst && ch <= kHighSurrogateLast && source < source_end) {
      const char32_t next = *source;
      if (next >= kLowSurrogateFirst && next <= kLowSurrogateLast) {
        ch = ((ch - kHighSurrogateFirst) << 10) + (next - kLowSurrogateFirst) + 0x10000;
        ++source;
      }
    }
    // A lone surrogate of either kind stays as it is and takes three bytes.
    const std::size_t bytes = ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    if (static_cast<std::size_t>(target_end - target) < bytes) {
      source = character_start;
      result = ConversionResult::kTargetExhausted;
      break;
    }
    std::uint8_t* out = target + bytes;
    switch (bytes) {
      case 4:
        *--out = static_cast<std::uint8_t>((ch | 0x80) & 0xBF);
        ch >>= 6;
        [[fallthrough]];
      case 3:
        *--out = static_cast<std::uint8_t>((ch | 0x80) & 0xBF);
        ch >>= 6;
        [[fallthrough]];
      default:
        *--out = static_cast<std::uint8_t>((ch | 0x80) & 0xBF);
        ch >>= 6;
        *--out = static_cast<std::uint8_t>(ch | kLeadByteMarks[bytes]);
    }
    target += bytes;
  }
  *source_start = source;
  *target_start = target;
  return result;
}

ConversionResult ConvertUtf8ToUtf16(const std::uint8_t** source_start,
                                    const std::uint8_t* source_end, char16_t** target_start,
                                    char16_t* target_end) {
  const std::uint8_t* source = *source_start;
  char16_t* target = *target_start;
  ConversionResult result = ConversionResult::kOk;
  while (source < source_end) {
    if (DecodePlainCharacters(source, source_end, target, target_end)) continue;
    // One character the careful way: near either end, or one that is not
    // plainly well formed.
    if (*source < 0x80) {
      if (target == target_end) {
        result = ConversionResult::kTargetExhausted;
        break;
      }
      *target++ = *source++;
      continue;
    }
    const std::size_t trailing = kTrailingBytes[*source];
    if (trailing >= static_cast<std::size_t>(source_end - source)) {
      result = ConversionResult::kSourceExhausted;
      break;
    }
    if (!IsLegalSequence(source, trailing + 1)) {
      result = ConversionResult::kSourceIllegal;
      break;
    }
    // Legal sequences have at most 3 trailing bytes.
    std::uint32_t ch = 0;
    switch (trailing) {
      case 3:
        ch += source[trailing - 3];
        ch <<= 6;
        [[fallthrough]];
      case 2:
        ch += source[trailing - 2];
        ch <<= 6;
        [[fallthrough]];
      default:
        ch += source[trailing - 1];
        ch <<= 6;
        ch += source[trailing];
    }
    ch -= kSequenceOffsets[trailing];
    if (target == target_end) {
      result = ConversionResult::kTargetExhausted;
      break;
    }
    if (ch <= 0xFFFF) {
      // Surrogate values are written like any other unit.
      *target++ = static_cast<char16_t>(ch);
    } else {
      if (target_end - target < 2) {
        result = ConversionResult::kTargetExhausted;
        break;
      }
      ch -= 0x10000;
      *target++ = static_cast<char16_t>(kHighSurrogateFirst + (ch >> 10));
      *target++ = static_cast<char16_t>(kLowSurrogateFirst + (ch & 0x3FF));
    }
    source += trailing + 1;
  }
  *source_start = source;
  *target_start = target;
  return result;
}

}  // namespace tslv
