// MeasureUtf8's pass, 32 bytes a step, with the test of the text's form.
// This file alone is compiled for AVX2, and only called where the
// processor has it.
#include "codecs/utf8_extent_avx2.h"
#include "codecs/utf8_check.h"
#include "codecs/utf8_measure.h"

namespace tslv {

Utf8Extent MeasureAndCheckUtf8(const std::uint8_t* begin, const std::uint8_t* end) {
  FormChecker check;
  return MeasureWith<Lanes32>(begin, end, check);
}

}  // namespace tslv
