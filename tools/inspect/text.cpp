/*
 * Converts text by sizing the output for the worst case, running the codecs' converter over it and
 * cutting the result to what was written. Only the way to UTF-8 repairs its input first; IsUtf8
 * converts too, but keeps just the verdict.
 */
#include "tools/inspect/text.h"

#include "codecs/utf.h"

namespace tslv::inspect {

std::string Utf8FromUtf16(std::u16string_view text, bool* replaced) {
  std::u16string whole(text);
  bool any = false;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char16_t unit = whole[i];
    // D83D DC4B is a pair and stays as it is; D83D before 0041 is alone and falls to the branch
    // below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < whole.size() && whole[i + 1] >= 0xDC00 &&
        whole[i + 1] <= 0xDFFF) {
      ++i;  // a pair
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      whole[i] = 0xFFFD;
      any = true;
    }
  }
  if (replaced != nullptr) *replaced = any;
  // Three bytes a unit are enough: a single unit takes at most three, and a pair takes four for
  // its two.
  std::string out(whole.size() * 3, '\0');
  const char16_t* from = whole.data();
  auto* to = reinterpret_cast<std::uint8_t*>(out.data());
  ConvertUtf16ToUtf8(&from, whole.data() + whole.size(), &to,
                     reinterpret_cast<std::uint8_t*>(out.data()) + out.size());
  out.resize(static_cast<std::size_t>(to - reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
  char16_t* to = out.data();
  ConvertUtf8ToUtf16(&from, from + text.size(), &to, out.data() + out.size());
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

bool IsUtf8(std::span<const std::uint8_t> bytes) {
  std::u16string units(bytes.size(), u'\0');
  const std::uint8_t* from = bytes.data();
  char16_t* to = units.data();
  return ConvertUtf8ToUtf16(&from, bytes.data() + bytes.size(), &to, units.data() + units.size()) ==
         ConversionResult::kOk;
}

}  // namespace tslv::inspect
