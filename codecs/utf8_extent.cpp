#include "codecs/utf8_extent.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TSLV_EXTENT_SSE2 1
#endif

namespace tslv {
namespace {

// The counts of the bytes before position `stop` of a block, from its masks.
struct BlockCounts {
  unsigned high;          // bytes of 80 and above
  unsigned continuation;  // 80..BF
  unsigned four_byte;     // F0 and above
};

void Take(const BlockCounts& c, unsigned kept, Utf8Extent* extent, std::size_t* continuation,
          std::size_t* four_byte) {
  if ((c.high & kept) != 0) extent->ascii = false;
  *continuation += static_cast<std::size_t>(std::popcount(c.continuation & kept));
  *four_byte += static_cast<std::size_t>(std::popcount(c.four_byte & kept));
}

}  // namespace

Utf8Extent MeasureUtf8(const std::uint8_t* begin, const std::uint8_t* end) {
  Utf8Extent extent;
  std::size_t continuation = 0;
  std::size_t four_byte = 0;
  const std::uint8_t* p = begin;
#if TSLV_EXTENT_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0));  // signed: 80..BF are below
  const __m128i above_ef =
      _mm_set1_epi8(static_cast<char>(0xEF));  // signed: F0..FF and ASCII above
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    const BlockCounts counts{
        high, static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, below_c0))),
        high & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, above_ef)))};
    if (nul != 0) {
      const unsigned before = static_cast<unsigned>(std::countr_zero(nul));
      Take(counts, (1u << before) - 1, &extent, &continuation, &four_byte);
      p += before;
      extent.terminated = true;
      break;
    }
    Take(counts, 0xFFFF, &extent, &continuation, &four_byte);
    p += 16;
  }
#endif
  if (!extent.terminated) {
    for (; p < end; ++p) {
      const std::uint8_t b = *p;
      if (b == 0) {
        extent.terminated = true;
        break;
      }
      if (b >= 0x80) extent.ascii = false;
      continuation += b >= 0x80 && b < 0xC0;
      four_byte += b >= 0xF0;
    }
  }
  extent.length = static_cast<std::size_t>(p - begin);
  extent.utf16_units = extent.length - continuation + four_byte;
  return extent;
}

}  // namespace tslv
