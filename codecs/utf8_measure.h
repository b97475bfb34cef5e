// The one pass over a UTF-8 text that MeasureUtf8 makes, a vector of bytes
// a step, shared by the files that build it for different instruction
// sets: 16 bytes with SSE2, 32 with AVX2, each step also handed to the
// check of the text's form that the set allows. Everything here has
// internal linkage on purpose: a copy shared between those files could
// carry one file's instructions into another's code.
#ifndef TSLV_CODECS_UTF8_MEASURE_H_
#define TSLV_CODECS_UTF8_MEASURE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/utf8_extent.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TSLV_MEASURE_SSE2 1
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tslv {
namespace {

// No check: the form stays unknown.
struct NoFormCheck {
  template <typename Vector>
  void Step(Vector /*bytes*/) {}
  bool Finish() { return false; }
};

#if TSLV_MEASURE_SSE2
struct Lanes16 {
  using Vector = __m128i;
  static constexpr std::size_t kBytes = 16;
  static Vector Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Splat(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static std::uint32_t Marks(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector LessSigned(Vector a, Vector b) { return _mm_cmplt_epi8(a, b); }
  static Vector Max(Vector a, Vector b) { return _mm_max_epu8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector Add(Vector a, Vector b) { return _mm_add_epi8(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
  // FF in the lanes below n, 00 above.
  static Vector Below(std::size_t n) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_cmplt_epi8(lanes, Splat(static_cast<std::uint8_t>(n)));
  }
  // The sum of the lanes as signed bytes.
  static std::int64_t Sum(Vector v) {
    const __m128i sums = _mm_sad_epu8(_mm_xor_si128(v, Splat(0x80)), Zero());
    return std::int64_t{_mm_cvtsi128_si32(sums)} + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) -
           16 * 128;
  }
};
#endif

#if defined(__AVX2__)
struct Lanes32 {
  using Vector = __m256i;
  static constexpr std::size_t kBytes = 32;
  static Vector Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Splat(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static std::uint32_t Marks(Vector v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
  static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector LessSigned(Vector a, Vector b) { return _mm256_cmpgt_epi8(b, a); }
  static Vector Max(Vector a, Vector b) { return _mm256_max_epu8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector Add(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
  static Vector Below(std::size_t n) {
    const __m256i lanes =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return _mm256_cmpgt_epi8(Splat(static_cast<std::uint8_t>(n)), lanes);
  }
  static std::int64_t Sum(Vector v) {
    const __m256i sums = _mm256_sad_epu8(_mm256_xor_si256(v, Splat(0x80)), Zero());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return std::int64_t{_mm_cvtsi128_si32(halves)} + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)) -
           32 * 128;
  }
};
#endif

#if TSLV_MEASURE_SSE2
// The most steps whose per-lane sums of -1, 0 or +1 fit a signed byte.
constexpr std::size_t kStepsPerSum = 127;

template <typename Lanes, typename FormCheck>
Utf8Extent MeasureWith(const std::uint8_t* begin, const std::uint8_t* end, FormCheck& check) {
  using Vector = typename Lanes::Vector;
  constexpr std::size_t kBytes = Lanes::kBytes;
  Utf8Extent extent;
  // UTF-16 units less bytes: one less for each continuation byte (80..BF),
  // one more for each lead byte of F0 and above.
  std::int64_t extra_units = 0;
  const std::uint8_t* p = begin;
  const Vector zero = Lanes::Zero();
  const Vector below_c0 = Lanes::Splat(0xC0);  // signed: 80..BF are below
  const Vector f0 = Lanes::Splat(0xF0);
  Vector high = zero;  // the bytes of 80 and above, OR-ed together
  bool last = false;
  while (!last) {
    // Per lane, +1 for each lead byte of F0 and above, -1 for each continuation byte.
    Vector net = zero;
    for (std::size_t k = 0; k < kStepsPerSum && !last; ++k) {
      Vector bytes;
      std::uint32_t nul;
      if (static_cast<std::size_t>(end - p) >= kBytes) {
        bytes = Lanes::Load(p);
        nul = Lanes::Marks(Lanes::Equal(bytes, zero));
      } else {
        // The last bytes, followed by 00 bytes, which count nothing and end
        // any sequence left open; they are no 00 byte of the text.
        const auto left = static_cast<std::size_t>(end - p);
        unsigned char rest[kBytes] = {};
        if (left != 0) std::memcpy(rest, p, left);
        bytes = Lanes::Load(rest);
        nul = Lanes::Marks(Lanes::Equal(bytes, zero)) & ((std::uint32_t{1} << left) - 1);
        if (nul == 0) nul = std::uint32_t{1} << left;  // stands for the end
        last = true;
      }
      if (nul != 0) {
        // Only the bytes before the 00 byte count: the rest become 00 too.
        const auto before = static_cast<std::size_t>(std::countr_zero(nul));
        bytes = Lanes::And(bytes, Lanes::Below(before));
        extent.terminated = before != static_cast<std::size_t>(end - p);
        p += before;
        last = true;
      } else {
        p += kBytes;  // kept apart from the 00 byte's case, so that steps do not wait on the test
      }
      high = Lanes::Or(high, bytes);
      const Vector continuation = Lanes::LessSigned(bytes, below_c0);
      const Vector four_byte_lead = Lanes::Equal(Lanes::Max(bytes, f0), bytes);
      net = Lanes::Sub(Lanes::Add(net, continuation), four_byte_lead);
      check.Step(bytes);
    }
    extra_units += Lanes::Sum(net);
  }
  extent.ascii = Lanes::Marks(high) == 0;
  extent.length = static_cast<std::size_t>(p - begin);
  extent.utf16_units =
      static_cast<std::size_t>(static_cast<std::int64_t>(extent.length) + extra_units);
  extent.well_formed = extent.ascii || check.Finish();
  return extent;
}

using PlainLanes = Lanes16;

#else

// A byte at a time.
struct PlainLanes {};

template <typename Lanes, typename FormCheck>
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
