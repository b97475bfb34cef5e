// The one pass over a UTF-8 text that MeasureUtf8 makes, 16 bytes a step
// with SSE2, shared by the files that build it for different instruction
// sets: each passes the check it can make of the text's form as each step
// goes by. Everything here has internal linkage on purpose: a copy shared
// between those files could carry one file's instructions into another's
// code.
#ifndef TSLV_CODECS_UTF8_MEASURE_H_
#define TSLV_CODECS_UTF8_MEASURE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/utf8_extent.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TSLV_MEASURE_SSE2 1
#endif

namespace tslv {
namespace {

// No check: the form stays unknown.
struct NoFormCheck {
#if TSLV_MEASURE_SSE2
  void Step(__m128i /*bytes*/) {}
#endif
  bool Finish() { return false; }
};

#if TSLV_MEASURE_SSE2
// The most 16-byte steps whose per-lane sums of -1, 0 or +1 fit a signed byte.
constexpr std::size_t kStepsPerSum = 127;

// The sum of the 16 signed bytes of v.
std::int64_t SumOfLanes(__m128i v) {
  const __m128i biased = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i sums = _mm_sad_epu8(biased, _mm_setzero_si128());
  return std::int64_t{_mm_cvtsi128_si32(sums)} + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) -
         16 * 128;
}

template <typename FormCheck>
Utf8Extent MeasureWith(const std::uint8_t* begin, const std::uint8_t* end, FormCheck& check) {
  Utf8Extent extent;
  // UTF-16 units less bytes: one less for each continuation byte (80..BF),
  // one more for each lead byte of F0 and above.
  std::int64_t extra_units = 0;
  const std::uint8_t* p = begin;
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0));  // signed: 80..BF are below
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i high = zero;  // the bytes of 80 and above, OR-ed together
  bool last = false;
  while (!last) {
    // Per lane, +1 for each lead byte of F0 and above, -1 for each continuation byte.
    __m128i net = zero;
    for (std::size_t k = 0; k < kStepsPerSum && !last; ++k) {
      __m128i bytes;
      int nul;
      if (end - p >= 16) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        nul = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
      } else {
        // The last bytes, followed by 00 bytes, which count nothing and end
        // any sequence left open; they are no 00 byte of the text.
        const auto left = static_cast<std::size_t>(end - p);
        unsigned char rest[16] = {};
        if (left != 0) std::memcpy(rest, p, left);
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest));
        nul = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) & ((1 << left) - 1);
        if (nul == 0) nul = 1 << left;  // stands for the end
        last = true;
      }
      if (nul != 0) {
        // Only the bytes before the 00 byte count: the rest become 00 too.
        const auto before = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(nul)));
        const __m128i kept = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(before)));
        bytes = _mm_and_si128(bytes, kept);
        extent.terminated = before != static_cast<std::size_t>(end - p);
        p += before;
        last = true;
      } else {
        p += 16;  // kept apart from the 00 byte's case, so that steps do not wait on the test
      }
      high = _mm_or_si128(high, bytes);
      const __m128i continuation = _mm_cmplt_epi8(bytes, below_c0);
      const __m128i four_byte_lead = _mm_cmpeq_epi8(_mm_max_epu8(bytes, f0), bytes);
      net = _mm_sub_epi8(_mm_add_epi8(net, continuation), four_byte_lead);
      check.Step(bytes);
    }
    extra_units += SumOfLanes(net);
  }
  extent.ascii = _mm_movemask_epi8(high) == 0;
  extent.length = static_cast<std::size_t>(p - begin);
  extent.utf16_units =
      static_cast<std::size_t>(static_cast<std::int64_t>(extent.length) + extra_units);
  extent.well_formed = extent.ascii || check.Finish();
  return extent;
}

#else

// A byte at a time.
template <typename FormCheck>
Utf8Extent MeasureWith(const std::uint8_t* begin, const std::uint8_t* end, FormCheck& check) {
  Utf8Extent extent;
  std::int64_t extra_units = 0;
  const std::uint8_t* p = begin;
  for (; p < end; ++p) {
    const std::uint8_t b = *p;
    if (b == 0) {
      extent.terminated = true;
      break;
    }
    if (b >= 0x80) extent.ascii = false;
    extra_units += (b >= 0xF0) - (b >= 0x80 && b < 0xC0);
  }
  extent.length = static_cast<std::size_t>(p - begin);
  extent.utf16_units =
      static_cast<std::size_t>(static_cast<std::int64_t>(extent.length) + extra_units);
  extent.well_formed = extent.ascii || check.Finish();
  return extent;
}

#endif

}  // namespace
}  // namespace tslv

#endif  // TSLV_CODECS_UTF8_MEASURE_H_
