// Runs of ASCII, the bulk of most text, moved between UTF-8 and UTF-16 many
// units a step: 16 with SSE2, which every x86-64 processor has, else 8 or 4
// through a 64-bit word. Each stops in front of the first unit of 80 or
// above, or where the target is full, moves both cursors past what it
// moved, and writes nothing past the target cursor.
#ifndef TSLV_CODECS_ASCII_RUNS_H_
#define TSLV_CODECS_ASCII_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TSLV_HAVE_SSE2 1
#endif

namespace tslv {

// What is left after the wide steps: one unit at a time.
inline void WidenAsciiTail(const std::uint8_t*& s, const std::uint8_t* s_end, char16_t*& t,
                           char16_t* t_end) {
  while (s < s_end && t < t_end && *s < 0x80) *t++ = *s++;
}

inline void NarrowAsciiTail(const char16_t*& s, const char16_t* s_end, std::uint8_t*& t,
                            std::uint8_t* t_end) {
  while (s < s_end && t < t_end && *s < 0x80) *t++ = static_cast<std::uint8_t>(*s++);
}

// The portable form, 8 bytes or 4 units a step.
inline void WidenAsciiRunByWords(const std::uint8_t*& source, const std::uint8_t* source_end,
                                 char16_t*& target, char16_t* target_end) {
  while (source_end - source >= 8 && target_end - target >= 8) {
    std::uint64_t word;
    std::memcpy(&word, source, 8);
    if ((word & 0x8080808080808080u) != 0) break;
    for (int k = 0; k < 8; ++k) target[k] = source[k];
    source += 8;
    target += 8;
  }
  WidenAsciiTail(source, source_end, target, target_end);
}

inline void NarrowAsciiRunByWords(const char16_t*& source, const char16_t* source_end,
                                  std::uint8_t*& target, std::uint8_t* target_end) {
  while (source_end - source >= 4 && target_end - target >= 4) {
    std::uint64_t word;
    std::memcpy(&word, source, 8);
    if ((word & 0xFF80FF80FF80FF80u) != 0) break;
    for (int k = 0; k < 4; ++k) target[k] = static_cast<std::uint8_t>(source[k]);
    source += 4;
    target += 4;
  }
  NarrowAsciiTail(source, source_end, target, target_end);
}

#if TSLV_HAVE_SSE2
inline void WidenAsciiRunSse2(const std::uint8_t*& source, const std::uint8_t* source_end,
                              char16_t*& target, char16_t* target_end) {
  const __m128i zero = _mm_setzero_si128();
  while (source_end - source >= 16 && target_end - target >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    if (_mm_movemask_epi8(bytes) != 0) break;  // a byte of 80 or above among them
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8), _mm_unpackhi_epi8(bytes, zero));
    source += 16;
    target += 16;
  }
  WidenAsciiTail(source, source_end, target, target_end);
}

inline void NarrowAsciiRunSse2(const char16_t*& source, const char16_t* source_end,
                               std::uint8_t*& target, std::uint8_t* target_end) {
  const __m128i beyond_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (source_end - source >= 16 && target_end - target >= 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
    const __m128i beyond = _mm_and_si128(_mm_or_si128(low, high), beyond_ascii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_packus_epi16(low, high));
    source += 16;
    target += 16;
  }
  NarrowAsciiTail(source, source_end, target, target_end);
}
#endif

// Moves the ASCII bytes at the source's start to the target as UTF-16 units.
inline void WidenAsciiRun(const std::uint8_t*& source, const std::uint8_t* source_end,
                          char16_t*& target, char16_t* target_end) {
#if TSLV_HAVE_SSE2
  WidenAsciiRunSse2(source, source_end, target, target_end);
#else
  WidenAsciiRunByWords(source, source_end, target, target_end);
#endif
}

// Moves the UTF-16 units below 80 at the source's start to the target as bytes.
inline void NarrowAsciiRun(const char16_t*& source, const char16_t* source_end,
                           std::uint8_t*& target, std::uint8_t* target_end) {
#if TSLV_HAVE_SSE2
  NarrowAsciiRunSse2(source, source_end, target, target_end);
#else
  NarrowAsciiRunByWords(source, source_end, target, target_end);
#endif
}

}  // namespace tslv

#endif  // TSLV_CODECS_ASCII_RUNS_H_
