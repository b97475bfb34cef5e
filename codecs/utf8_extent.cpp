#include "codecs/utf8_extent.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TSLV_EXTENT_SSE2 1
#endif

namespace tslv {
namespace {

#if TSLV_EXTENT_SSE2
// Counts kept in bytes, one per lane, as 16-byte steps add to them; summed
// before a lane can overflow.
class LaneCounts {
 public:
  // Adds 1 to each lane whose byte of `matches` is FF.
  void Add(__m128i matches) {
    lanes_ = _mm_sub_epi8(lanes_, matches);
    if (++steps_ == 255) Flush();
  }
  std::size_t Total() {
    Flush();
    return total_;
  }

 private:
  void Flush() {
    const __m128i sums = _mm_sad_epu8(lanes_, _mm_setzero_si128());
    total_ += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    lanes_ = _mm_setzero_si128();
    steps_ = 0;
  }

  __m128i lanes_ = _mm_setzero_si128();
  unsigned steps_ = 0;
  std::size_t total_ = 0;
};
#endif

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
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  LaneCounts continuations;
  LaneCounts four_byte_leads;
  __m128i high = zero;  // the bytes of 80 and above, OR-ed together
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int nul = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
    std::size_t step = 16;
    if (nul != 0) {
      // Only the bytes before the 00 byte count: the rest become 00 too.
      step = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(nul)));
      const __m128i kept = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(step)));
      bytes = _mm_and_si128(bytes, kept);
    }
    high = _mm_or_si128(high, bytes);
    continuations.Add(_mm_cmplt_epi8(bytes, below_c0));
    four_byte_leads.Add(
        _mm_and_si128(_mm_cmpgt_epi8(bytes, above_ef), _mm_cmplt_epi8(bytes, zero)));
    p += step;
    if (nul != 0) {
      extent.terminated = true;
      break;
    }
  }
  extent.ascii = _mm_movemask_epi8(high) == 0;
  continuation = continuations.Total();
  four_byte = four_byte_leads.Total();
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
