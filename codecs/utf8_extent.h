// Where a UTF-8 text in memory ends, how long it is in UTF-16, and, where
// the processor allows it, whether it is well formed, found in one pass over
// its bytes: 16 a step with SSE2 (32, and the form too, with AVX2), else one at a time.
#ifndef TSLV_CODECS_UTF8_EXTENT_H_
#define TSLV_CODECS_UTF8_EXTENT_H_

#include <cstddef>
#include <cstdint>

namespace tslv {

struct Utf8Extent {
  std::size_t length = 0;   // bytes before the first 00 byte, or all of them
  bool terminated = false;  // a 00 byte was found
  bool ascii = true;        // every byte before it is below 80
  // The UTF-16 units the text gives if it is well formed: one for each byte
  // that is not a continuation byte (80..BF), one more for each lead byte of
  // F0 and above. Ill-formed text converts to fewer.
  std::size_t utf16_units = 0;
  // The text is known to be well formed, as IsLegalUtf8 takes sequences one
  // after the other: ASCII always is; other text is told apart only where
  // CanCheckUtf8Fast. False says nothing more: the careful conversion decides.
  bool well_formed = false;
};

Utf8Extent MeasureUtf8(const std::uint8_t* begin, const std::uint8_t* end);

// Whether MeasureUtf8 tells well-formed text that is not ASCII on this processor.
bool CanCheckUtf8Fast();

}  // namespace tslv

#endif  // TSLV_CODECS_UTF8_EXTENT_H_
