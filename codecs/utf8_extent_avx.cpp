// MeasureUtf8's pass with the test of the text's form. This file alone is
// compiled for AVX, which gives the SSSE3 steps a form that needs no copies
// of registers, and is only called where the processor has it.
#include "codecs/utf8_extent_avx.h"
#include "codecs/utf8_check.h"
#include "codecs/utf8_measure.h"

namespace tslv {

Utf8Extent MeasureAndCheckUtf8(const std::uint8_t* begin, const std::uint8_t* end) {
  FormChecker check;
  return MeasureWith(begin, end, check);
}

}  // namespace tslv
