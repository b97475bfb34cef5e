// Identifiers of the system interfaces, and their comparison and text form.
#include <cstring>

#include <tslv/platform/unknwn.h>

extern "C" {
// Defines the constants with C linkage, compares two identifiers as raw bytes, and writes one as
// braced, uppercase, zero-padded hex into a buffer the caller supplies.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

// Comparing raw memory is enough because the fields of a GUID fill its 16 bytes with no padding
// between them.
BOOL IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // 32 hex digits, 4 hyphens and 2 braces make the 38; a smaller buffer is left untouched.
  constexpr int kLength = 39;  // 38 characters and the NUL
  if (lpsz == nullptr || cchMax < kLength) return 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  LPOLESTR out = lpsz;
  auto put_hex = [&out](std::uint64_t value, int digits) {
    // Highest digit first: for 0x2A1C with 4 digits the shifts 12, 8, 4, 0 give 2, A, 1, C.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      *out++ = kHex[(value >> shift) & 0xF];
  };
  *out++ = u'{';
  put_hex(rguid.Data1, 8);
  *out++ = u'-';
  put_hex(rguid.Data2, 4);
  *out++ = u'-';
  put_hex(rguid.Data3, 4);
  *out++ = u'-';
  // Data4 is written in memory order, its first two bytes forming a group of their own.
  put_hex(rguid.Data4[0], 2);
  put_hex(rguid.Data4[1], 2);
  *out++ = u'-';
  for (int i = 2; i < 8; ++i) put_hex(rguid.Data4[i], 2);
  *out++ = u'}';
  *out = u'\0';
  return kLength;
}
