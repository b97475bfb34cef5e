// Fixed-width numbers, the two compact integer forms, enumeration values and
// twips with the points, sizes and rectangles made of them.
#include <cstring>
#include <type_traits>

#include <tslv/tslv.h>
#include <tslv/wire/coding.h>

#include "component/csstslv.h"

namespace {

// Decodes a value's wire bytes, most significant first.
template <typename T>
T DecodeBytes(const BYTE* bytes) {
  if constexpr (std::is_floating_point_v<T>) {
    return tslv::wire::DecodeDouble(bytes);
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(tslv::wire::DecodeFixed32(bytes));
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(tslv::wire::DecodeFixed16(bytes));
  } else {
    return static_cast<T>(bytes[0]);
  }
}

// The same for wire bytes held in the value's own storage.
template <typename T>
T DecodeInPlace(const T* value) {
  BYTE bytes[sizeof(T)];
  std::memcpy(bytes, value, sizeof(T));
  return DecodeBytes<T>(bytes);
}

}  // namespace

template <typename T>
HRESULT CSSTSLV::LoadFixed(T* value, VARIANT_BOOL* end) {
  // A window means a stream: in it, only the pointers are left to test.
  if (main_.InWindow(sizeof(T)) && value != nullptr && end != nullptr) {
    *end = VARIANT_FALSE;
    *value = DecodeBytes<T>(main_.Take(sizeof(T)));
    return S_OK;
  }
  return LoadFixedFromStream(value, end);
}

template <typename T>
HRESULT CSSTSLV::LoadFixedFromStream(T* value, VARIANT_BOOL* end) {
  if (value == nullptr || end == nullptr || !main_) return E_UNEXPECTED;
  *end = VARIANT_FALSE;
  *value = 0;
  // Read straight into the value, so that missing trailing bytes stay zero.
  HRESULT hr = main_.Read(value, sizeof(T), end);
  if (FAILED(hr)) return hr;
  *value = DecodeInPlace(value);
  return std::is_floating_point_v<T> ? hr : S_OK;
}

HRESULT CSSTSLV::loadByte(BYTE* aVal, VARIANT_BOOL* vbIsEnd) { return LoadFixed(aVal, vbIsEnd); }
HRESULT CSSTSLV::loadChar(BYTE* aVal, VARIANT_BOOL* isEnd) { return LoadFixed(aVal, isEnd); }
HRESULT CSSTSLV::loadSChar(CHAR* aVal, VARIANT_BOOL* isEnd) { return LoadFixed(aVal, isEnd); }
HRESULT CSSTSLV::loadShort(SHORT* aVal, VARIANT_BOOL* vbIsEnd) { return LoadFixed(aVal, vbIsEnd); }
HRESULT CSSTSLV::loadUShort(USHORT* aVal, VARIANT_BOOL* vbIsEnd) {
  return LoadFixed(aVal, vbIsEnd);
}
HRESULT CSSTSLV::loadLong(LONG* aVal, VARIANT_BOOL* vbIsEnd) { return LoadFixed(aVal, vbIsEnd); }
HRESULT CSSTSLV::loadDouble(DOUBLE* aVal, VARIANT_BOOL* vbIsEnd) {
  return LoadFixed(aVal, vbIsEnd);
}

HRESULT CSSTSLV::loadULong(ULONG* aVal, VARIANT_BOOL* vbIsEnd) {
  if (aVal == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  // This width alone reports a failing read as E_FAIL, not the stream's code.
  HRESULT hr = LoadFixed(aVal, vbIsEnd);
  return FAILED(hr) ? E_FAIL : hr;
}

HRESULT CSSTSLV::loadFloat(FLOAT* /*aVal*/, VARIANT_BOOL* /*vbIsEnd*/) { return E_NOTIMPL; }

HRESULT CSSTSLV::load8_16(USHORT* aVal, VARIANT_BOOL* isEnd) {
  if (aVal == nullptr || isEnd == nullptr || !main_) return E_UNEXPECTED;
  *aVal = 0;
  *isEnd = VARIANT_FALSE;
  // Each byte in a read of its own, as loadByte reads.
  BYTE form[2] = {};
  HRESULT hr = main_.Read(form, 1, isEnd);
  if (FAILED(hr)) return hr;
  if (*isEnd) return S_OK;
  if (tslv::wire::Compact16SizeAt(form[0]) == 2) {
    hr = main_.Read(form + 1, 1, isEnd);
    if (FAILED(hr)) return hr;
    if (*isEnd) return S_OK;  // the first byte is consumed and dropped
  }
  *aVal = tslv::wire::DecodeCompact16(form);
  return S_OK;
}

HRESULT CSSTSLV::load16_32(ULONG* aVal, VARIANT_BOOL* isEnd) {
  if (aVal == nullptr || isEnd == nullptr || !main_) return E_UNEXPECTED;
  *aVal = 0;
  *isEnd = VARIANT_FALSE;
  // Two bytes at a time, as loadUShort reads.
  BYTE form[4] = {};
  HRESULT hr = main_.Read(form, 2, isEnd);
  if (FAILED(hr)) return hr;
  if (*isEnd) return S_OK;
  if (tslv::wire::Compact32SizeAt(form[0]) == 4) {
    hr = main_.Read(form + 2, 2, isEnd);
    if (FAILED(hr)) return hr;
    if (*isEnd) return S_OK;
  }
  *aVal = tslv::wire::DecodeCompact32(form);
  return S_OK;
}

HRESULT CSSTSLV::loadEnum(INT* e, VARIANT_BOOL* vbIsEnd) {
  if (e == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  *e = 0;
  *vbIsEnd = VARIANT_FALSE;
  USHORT value = 0;
  HRESULT hr = CSSTSLV::load8_16(&value, vbIsEnd);
  if (hr == S_OK) *e = value;
  return hr;
}

HRESULT CSSTSLV::loadTwip(LONG* td, VARIANT_BOOL* vbIsEnd) {
  if (td == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  *td = 0;
  *vbIsEnd = VARIANT_FALSE;
  ULONG value = 0;
  HRESULT hr = CSSTSLV::load16_32(&value, vbIsEnd);
  if (hr == S_OK) *td = static_cast<LONG>(value);  // at most 0x7FFFFFFF
  return hr;
}

HRESULT CSSTSLV::loadTwipPoint(LONG* tpx, LONG* tpy, VARIANT_BOOL* vbIsEnd) {
  if (tpx == nullptr || tpy == nullptr || vbIsEnd == nullptr || !main_) {
    return E_UNEXPECTED;
  }
  *tpx = *tpy = 0;
  *vbIsEnd = VARIANT_FALSE;
  HRESULT hr = LoadPart([&](VARIANT_BOOL* end) { return CSSTSLV::loadTwip(tpx, end); }, vbIsEnd);
  if (hr != S_OK) return hr;
  return LoadPart([&](VARIANT_BOOL* end) { return CSSTSLV::loadTwip(tpy, end); }, vbIsEnd);
}

HRESULT CSSTSLV::loadTwipSize(LONG* tscx, LONG* tscy, VARIANT_BOOL* vbIsEnd) {
  return CSSTSLV::loadTwipPoint(tscx, tscy, vbIsEnd);
}

HRESULT CSSTSLV::loadTwipRect(LONG* trTop, LONG* trBottom, LONG* trLeft, LONG* trRight,
                              VARIANT_BOOL* vbIsEnd) {
  if (trTop == nullptr || trBottom == nullptr || trLeft == nullptr || trRight == nullptr ||
      vbIsEnd == nullptr) {
    return E_POINTER;
  }
  if (!main_) return E_UNEXPECTED;
  *trTop = *trBottom = *trLeft = *trRight = 0;
  *vbIsEnd = VARIANT_FALSE;
  HRESULT hr = S_OK;
  for (LONG* edge : {trLeft, trTop, trRight, trBottom}) {  // the order on the wire
    hr = LoadPart([&](VARIANT_BOOL* end) { return CSSTSLV::loadTwip(edge, end); }, vbIsEnd);
    if (hr != S_OK) return hr;
  }
  return hr;
}

// Saves append inline to the current body, which always exists: there is
// no body that a save could find missing.
HRESULT CSSTSLV::saveByte(BYTE aVal) {
  return writer_.AppendEncoded(1, [aVal](BYTE* to) { *to = aVal; });
}
HRESULT CSSTSLV::saveChar(BYTE aVal) { return CSSTSLV::saveByte(aVal); }
HRESULT CSSTSLV::saveSChar(CHAR aVal) { return CSSTSLV::saveByte(static_cast<BYTE>(aVal)); }

HRESULT CSSTSLV::saveShort(SHORT aVal) { return CSSTSLV::saveUShort(static_cast<USHORT>(aVal)); }
HRESULT CSSTSLV::saveUShort(USHORT aVal) {
  return writer_.AppendEncoded(2, [aVal](BYTE* to) { tslv::wire::EncodeFixed16(to, aVal); });
}

HRESULT CSSTSLV::saveLong(LONG aVal) { return CSSTSLV::saveULong(static_cast<ULONG>(aVal)); }
HRESULT CSSTSLV::saveULong(ULONG aVal) {
  return writer_.AppendEncoded(4, [aVal](BYTE* to) { tslv::wire::EncodeFixed32(to, aVal); });
}

HRESULT CSSTSLV::saveDouble(DOUBLE aVal) {
  return writer_.AppendEncoded(8, [aVal](BYTE* to) { tslv::wire::EncodeDouble(to, aVal); });
}

HRESULT CSSTSLV::save16_8(SHORT aVal) {
  const USHORT value = tslv::wire::Compact16Of(aVal);
  return writer_.AppendEncoded(tslv::wire::Compact16Size(value),
                               [value](BYTE* to) { tslv::wire::EncodeCompact16(to, value); });
}

HRESULT CSSTSLV::save32_16(LONG aVal) {
  const ULONG value = tslv::wire::Compact32Of(aVal);
  return writer_.AppendEncoded(tslv::wire::Compact32Size(value),
                               [value](BYTE* to) { tslv::wire::EncodeCompact32(to, value); });
}

// An INT of 40000 is 0x9C40, negative as a SHORT, and is written as 0; 70000 keeps only 0x1170 and
// is written as 4464.
HRESULT CSSTSLV::saveEnum(INT aVal) {
  // Only the low 16 bits travel, read as a signed number.
  return CSSTSLV::save16_8(static_cast<SHORT>(static_cast<USHORT>(static_cast<unsigned>(aVal))));
}

HRESULT CSSTSLV::saveTwip(LONG aVal) { return CSSTSLV::save32_16(aVal); }

HRESULT CSSTSLV::saveTwipPoint(LONG tpx, LONG tpy) {
  // A failure on the first number is reported as E_FAIL, while the second returns its own code.
  if (FAILED(CSSTSLV::saveTwip(tpx))) return E_FAIL;
  return CSSTSLV::saveTwip(tpy);
}

HRESULT CSSTSLV::saveTwipSize(LONG tscx, LONG tscy) { return CSSTSLV::saveTwipPoint(tscx, tscy); }

HRESULT CSSTSLV::saveTwipRect(LONG trTop, LONG trBottom, LONG trLeft, LONG trRight) {
  // The bottom edge is left out of the loop so that its own result is returned; a failure on the
  // other three becomes E_FAIL.
  for (LONG edge : {trLeft, trTop, trRight}) {  // the order on the wire
    if (FAILED(CSSTSLV::saveTwip(edge))) return E_FAIL;
  }
  return CSSTSLV::saveTwip(trBottom);
}
