// UTF-8 text of the system (file names, the registry store's files) to and
// from the UTF-16 text of the platform's functions, by the codecs'
// conversions.
#include "platform/utf8_text.h"

#include <cstdint>

#include "codecs/utf.h"

namespace tslv {

std::string Utf16ToUtf8(std::u16string_view text) {
  // A unit takes at most 3 bytes; a pair takes 4 for its two units.
  std::string out(3 * text.size(), '\0');
  const char16_t* source = text.data();
  auto* const first = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint8_t* target = first;
  ConvertUtf16ToUtf8(&source, text.data() + text.size(), &target, first + out.size());
  out.resize(static_cast<std::size_t>(target - first));
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text, bool lenient) {
  // Never more units than bytes, a stray byte taking one unit.
  std::u16string out(text.size(), u'\0');
  const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* const end = source + text.size();
  char16_t* target = out.data();
  // The target cannot run out, so conversion stops only at an ill-formed or
  // cut-off sequence.
  while (ConvertUtf8ToUtf16(&source, end, &target, out.data() + out.size()) !=
         ConversionResult::kOk) {
    if (!lenient) return std::nullopt;
    *target++ = *source++;
  }
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace tslv
