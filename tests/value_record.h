// Test data for the value loads: one record around the value bytes, and
// UTF-16 text given as code units.
#ifndef TSLV_TESTS_VALUE_RECORD_H_
#define TSLV_TESTS_VALUE_RECORD_H_

#include <memory>
#include <string>
#include <vector>

#include <tslv/tslv.h>

// A record of type 5 whose value area is `body`, behind a header with a
// 4-byte length field; its strings are length-prefixed when asked.
inline std::vector<BYTE> OneRecord(const std::vector<BYTE>& body, bool prefixed_strings) {
  const auto n = static_cast<ULONG>(body.size());
  std::vector<BYTE> bytes = {static_cast<BYTE>(prefixed_strings ? 0xD0 : 0xC0),
                             0x05,
                             static_cast<BYTE>(n >> 24),
                             static_cast<BYTE>(n >> 16),
                             static_cast<BYTE>(n >> 8),
                             static_cast<BYTE>(n)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

inline std::u16string Units(BSTR text) {
  // OLECHAR is char16_t or wchar_t by system; both hold UTF-16 units.
  return text == nullptr ? std::u16string() : std::u16string(text, text + SysStringLen(text));
}

struct BstrFree {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

inline UniqueBstr MakeBstr(const std::u16string& units) {
  const std::vector<OLECHAR> text(units.begin(), units.end());
  return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

#endif  // TSLV_TESTS_VALUE_RECORD_H_
