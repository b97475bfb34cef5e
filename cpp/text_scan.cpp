// The scan of FindZeroOrHigh: 32 bytes a step where the processor has AVX2,
// 16 with SSE2, which every x86-64 has, else eight in a word as the
// headers' own scan goes.
#include <tslv/cpp/detail/text_scan.hpp>

#include <tslv/cpp/detail/text.hpp>

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TSLV_CPP_X86_SCAN 1
#else
#define TSLV_CPP_X86_SCAN 0
#endif

namespace tslv::detail {
namespace {

#if TSLV_CPP_X86_SCAN
// A byte's mask bit is set where it is 00 (the compare) or 80 and up (its
// own high bit).
const std::uint8_t* FindSse2(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return SkipPlainAscii(p, end);
}

[[gnu::target("avx2")]] const std::uint8_t* FindAvx2(const std::uint8_t* p,
                                                     const std::uint8_t* end) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  while (end - p >= 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i stops = _mm256_or_si256(_mm256_or_si256(a, _mm256_cmpeq_epi8(a, zero)),
                                          _mm256_or_si256(b, _mm256_cmpeq_epi8(b, zero)));
    if (_mm256_movemask_epi8(stops) != 0) break;
    p += 64;
  }
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const int mask = _mm256_movemask_epi8(_mm256_or_si256(v, _mm256_cmpeq_epi8(v, zero)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 32;
  }
  return FindSse2(p, end);
}

[[gnu::target("avx2")]] std::size_t CopyAvx2(const std::uint8_t* from, std::size_t n,
                                             char* to) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  std::size_t at = 0;
  // 128 bytes a step, one test for all: as signed bytes, 00 and 80 and up
  // are the ones below 1, so their least stands for them.
  for (; n - at >= 128; at += 128) {
    const auto* in = reinterpret_cast<const __m256i*>(from + at);
    auto* out = reinterpret_cast<__m256i*>(to + at);
    const __m256i a = _mm256_loadu_si256(in);
    const __m256i b = _mm256_loadu_si256(in + 1);
    const __m256i c = _mm256_loadu_si256(in + 2);
    const __m256i d = _mm256_loadu_si256(in + 3);
    _mm256_storeu_si256(out, a);
    _mm256_storeu_si256(out + 1, b);
    _mm256_storeu_si256(out + 2, c);
    _mm256_storeu_si256(out + 3, d);
    const __m256i least = _mm256_min_epi8(_mm256_min_epi8(a, b), _mm256_min_epi8(c, d));
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(one, least)) != 0) break;
  }
  for (; n - at >= 32; at += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), v);
    const int mask = _mm256_movemask_epi8(_mm256_or_si256(v, _mm256_cmpeq_epi8(v, zero)));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  if (at == n) return n;
  const std::size_t rest = static_cast<std::size_t>(FindSse2(from + at, from + n) - (from + at));
  std::memcpy(to + at, from + at, rest);
  return at + rest;
}
#endif

std::size_t CopyScanned(const std::uint8_t* from, std::size_t n, char* to) noexcept {
  const auto count = static_cast<std::size_t>(FindZeroOrHigh(from, from + n) - from);
  if (count != 0) std::memcpy(to, from, count);
  return count;
}

}  // namespace

std::size_t CopyUntilZeroOrHigh(const std::uint8_t* from, std::size_t n, char* to) noexcept {
  // Chosen once; the call is a jump to it.
#if TSLV_CPP_X86_SCAN
  static const auto copy = __builtin_cpu_supports("avx2") ? CopyAvx2 : CopyScanned;
#else
  constexpr auto copy = CopyScanned;
#endif
  return copy(from, n, to);
}

const std::uint8_t* FindZeroOrHigh(const std::uint8_t* p, const std::uint8_t* end) noexcept {
#if TSLV_CPP_X86_SCAN
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? FindAvx2(p, end) : FindSse2(p, end);
#else
  return SkipPlainAscii(p, end);
#endif
}

}  // namespace tslv::detail
