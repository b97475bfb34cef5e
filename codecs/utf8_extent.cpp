#include "codecs/utf8_extent.h"

#include "codecs/utf8_measure.h"

#if TSLV_UTF8_AVX2
#include "codecs/utf8_extent_avx2.h"
#endif

namespace tslv {

bool CanCheckUtf8Fast() {
#if TSLV_UTF8_AVX2
  static const bool kCan = __builtin_cpu_supports("avx2");
  return kCan;
#else
  return false;
#endif
}

Utf8Extent MeasureUtf8(const std::uint8_t* begin, const std::uint8_t* end) {
#if TSLV_UTF8_AVX2
  if (CanCheckUtf8Fast()) return MeasureAndCheckUtf8(begin, end);
#endif
  NoFormCheck no_check;
  return MeasureWith<PlainLanes>(begin, end, no_check);
}

}  // namespace tslv
