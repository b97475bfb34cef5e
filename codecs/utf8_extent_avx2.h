// The form-checking pass, where the build has it (TSLV_UTF8_AVX2).
#ifndef TSLV_CODECS_UTF8_EXTENT_AVX2_H_
#define TSLV_CODECS_UTF8_EXTENT_AVX2_H_

#include <cstdint>

#include "codecs/utf8_extent.h"

namespace tslv {

// As MeasureUtf8, on a processor with AVX2 only.
Utf8Extent MeasureAndCheckUtf8(const std::uint8_t* begin, const std::uint8_t* end);

}  // namespace tslv

#endif  // TSLV_CODECS_UTF8_EXTENT_AVX2_H_
