// Walking records: stepping to the next header, reading a header in place,
// and copying raw bytes of a value area.
#include <algorithm>
#include <cstdint>

#include <tslv/tslv.h>

#include "component/csstslv.h"

namespace {

constexpr USHORT kSchemaPresent = 0x2000;
constexpr USHORT kStringLengthFlag = 0x1000;
constexpr USHORT kRecordTypeBits = 0x0FFF;
// Bits 11 to 0 of a two-word header: the record type follows in a word of its own.
constexpr USHORT kTwoWordMark = 0x0400;

// The system's memory stream takes a move as a signed 32-bit number, so a
// longer move goes in pieces that each fit. A move of 0 is still asked for.
HRESULT MoveBy(IStream* stream, std::int64_t distance) {
  constexpr std::int64_t kLongest = 0x7FFFFFFF;
  do {
    const std::int64_t piece = std::clamp(distance, -kLongest - 1, kLongest);
    LARGE_INTEGER move{};
    move.QuadPart = piece;
    HRESULT hr = stream->Seek(move, STREAM_SEEK_CUR, nullptr);
    if (FAILED(hr)) return hr;
    distance -= piece;
  } while (distance != 0);
  return S_OK;
}

// Moves the stream on by n bytes, or to its end where that comes first, so
// that no stream is asked to move past its end.
HRESULT StepForward(IStream* stream, std::uint64_t n) {
  ULARGE_INTEGER position{};
  HRESULT hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
      stat.cbSize.QuadPart >= position.QuadPart && n <= stat.cbSize.QuadPart - position.QuadPart) {
    return MoveBy(stream, static_cast<std::int64_t>(n));
  }
  // Past the end by the stream's own account, or it cannot tell (a host's
  // Stat may report less than it holds): the end is where Seek finds it.
  ULARGE_INTEGER end{};
  hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &end);
  if (FAILED(hr)) return hr;
  if (end.QuadPart > position.QuadPart && end.QuadPart - position.QuadPart > n) {
    return MoveBy(stream, -static_cast<std::int64_t>(end.QuadPart - position.QuadPart - n));
  }
  return S_OK;
}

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
  // Steps over what is left of the current record, never past the end of
  // the data, or back to its end after loads that read past it.
  HRESULT hr = unread_ > 0 ? StepForward(main_stream_.get(), static_cast<std::uint64_t>(unread_))
                           : MoveBy(main_stream_.get(), unread_);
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
