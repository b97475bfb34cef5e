// Text between the component's UTF-16 and the UTF-8 of files, JSON and
// terminals, through the codecs' one conversion.
#ifndef TSLV_TOOLS_INSPECT_TEXT_H_
#define TSLV_TOOLS_INSPECT_TEXT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tslv::inspect {

// Well-formed UTF-8: a lone surrogate, which no such text can hold, becomes
// U+FFFD, and `replaced` says whether one did.
std::string Utf8FromUtf16(std::u16string_view text, bool* replaced = nullptr);

// Stops in front of the first ill-formed sequence.
std::u16string Utf16FromUtf8(std::string_view text);

// Whether the bytes are UTF-8 to their end (sequences of surrogates
// included, as the component reads them).
bool IsUtf8(std::span<const std::uint8_t> bytes);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_TEXT_H_
