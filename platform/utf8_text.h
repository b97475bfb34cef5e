// UTF-16 to UTF-8 and back, for the text the platform layer exchanges with
// the system.
#ifndef TSLV_PLATFORM_UTF8_TEXT_H_
#define TSLV_PLATFORM_UTF8_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace tslv {

// A lone surrogate travels as its own three-byte sequence, so that every
// UTF-16 text survives the round trip unchanged.
std::string Utf16ToUtf8(std::u16string_view text);
// Null for bytes that are no such encoding; when lenient, such a byte
// stands for the unit of its own value instead (file names need not be
// UTF-8).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text, bool lenient = false);

}  // namespace tslv

#endif  // TSLV_PLATFORM_UTF8_TEXT_H_
