// Walking records: stepping to the next header, reading a header in place,
// and copying raw bytes of a value area.
#include <tslv/tslv.h>

#include "component/csstslv.h"

namespace {

constexpr USHORT kSchemaPresent = 0x2000;
constexpr USHORT kStringLengthFlag = 0x1000;
constexpr USHORT kRecordTypeBits = 0x0FFF;
// Bits 11 to 0 of a two-word header: the record type follows in a word of its own.
constexpr USHORT kTwoWordMark = 0x0400;

}  // namespace

HRESULT CSSTSLV::readHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) {
  if (hdr == nullptr) return E_UNEXPECTED;
  USHORT word = 0;
  HRESULT hr = loadUShort(&word, vbIsEnd);
  if (FAILED(hr)) return hr;
  if (*vbIsEnd) {
    *hdr = TSLVHeaderDataTag{};
    return S_OK;
  }
  hdr->headerLength = 2;
  string_length_flag_ = (word & kStringLengthFlag) != 0;
  hdr->recordType = word & kRecordTypeBits;

  if ((word & kRecordTypeBits) == kTwoWordMark) {
    USHORT type = 0;
    hr = loadUShort(&type, vbIsEnd);
    if (FAILED(hr)) return hr;
    if (*vbIsEnd) return S_OK;
    hdr->recordType = type;
    hdr->headerLength += 2;
  }

  if (word & kSchemaPresent) {
    hr = loadUShort(&hdr->schema, vbIsEnd);
    if (FAILED(hr)) return hr;
    if (*vbIsEnd) return S_OK;
    hdr->headerLength += 2;
  } else {
    hdr->schema = kDefaultSchema;
  }

  hdr->byteValueLength = 0;
  ULONG length = 0;
  ULONG width = 0;
  switch (word >> 14) {
    case 0:
      return S_OK;
    case 1: {
      BYTE value = 0;
      hr = loadByte(&value, vbIsEnd);
      length = value;
      width = 1;
      break;
    }
    case 2: {
      USHORT value = 0;
      hr = loadUShort(&value, vbIsEnd);
      length = value;
      width = 2;
      break;
    }
    default:
      hr = loadULong(&length, vbIsEnd);
      width = 4;
      break;
  }
  if (FAILED(hr)) return hr;
  if (*vbIsEnd) return S_OK;
  hdr->byteValueLength = length;
  hdr->headerLength += width;
  return S_OK;
}

HRESULT CSSTSLV::loadHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) {
  if (hdr == nullptr || vbIsEnd == nullptr || !main_stream_) return E_UNEXPECTED;
  *hdr = TSLVHeaderDataTag{};
  *vbIsEnd = VARIANT_FALSE;
  // Steps over what is left of the current record, or back to its end after
  // loads that read past it.
  LARGE_INTEGER move{};
  move.QuadPart = unread_;
  HRESULT hr = main_stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
  if (FAILED(hr)) return hr;
  hr = readHeader(hdr, vbIsEnd);
  if (FAILED(hr)) return hr;
  unread_ = hdr->byteValueLength;
  return S_OK;
}

HRESULT CSSTSLV::loadBlock(BYTE* buffer, ULONG blockSize, VARIANT_BOOL* vbIsEnd) {
  if (buffer == nullptr || vbIsEnd == nullptr || !main_stream_) return E_UNEXPECTED;
  if (blockSize == 0) return S_OK;
  *vbIsEnd = VARIANT_FALSE;
  ULONG delivered = 0;
  HRESULT hr = main_stream_->Read(buffer, blockSize, &delivered);
  if (hr != S_OK) return hr;
  if (delivered > blockSize) delivered = blockSize;
  unread_ -= delivered;
  if (delivered < blockSize) *vbIsEnd = VARIANT_TRUE;
  return S_OK;
}
