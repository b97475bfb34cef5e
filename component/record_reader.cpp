// Walking records: stepping to the next header, reading a header in place,
// and copying raw bytes of a value area.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tslv/tslv.h>
#include <tslv/wire/header.h>
#include <tslv/wire/reader.h>

#include "component/csstslv.h"

namespace {

// A 16-bit field as a failing Read left it in the field's own storage: in
// the host's byte order, as loadUShort leaves a value it could not reorder.
USHORT AsLeft(const BYTE* field) {
  USHORT value = 0;
  std::memcpy(&value, field, sizeof value);
  return value;
}

}  // namespace

HRESULT CSSTSLV::readHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) {
  if (hdr == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  *vbIsEnd = VARIANT_FALSE;
  // A whole header in the component's own memory is decoded where it lies.
  tslv::wire::Reader own(main_.OwnBytes());
  tslv::wire::RecordHeader whole;
  std::size_t whole_size = 0;
  if (own.ReadHeader(&whole, &whole_size)) {
    main_.Consume(whole_size);
    string_length_flag_ = whole.string_length;
    hdr->recordType = whole.type;
    hdr->schema = whole.schema;
    hdr->byteValueLength = whole.length;
    hdr->headerLength = static_cast<ULONG>(whole_size);
    return S_OK;
  }
  BYTE bytes[tslv::wire::kMaxHeaderSize] = {};
  HRESULT hr = main_.Read(bytes, 2, vbIsEnd);
  if (FAILED(hr)) return hr;
  if (*vbIsEnd) {
    *hdr = TSLVHeaderDataTag{};
    return S_OK;
  }
  // Each further field in a read of its own, as the load of its width reads
  // it, up to the first that fails or that the data cuts short.
  const tslv::wire::HeaderLayout layout =
      tslv::wire::HeaderLayout::Of(tslv::wire::DecodeFixed16(bytes));
  std::size_t size = 2;  // the bytes of the whole fields; a cut field follows them
  for (const std::size_t field : {layout.type_size, layout.schema_size, layout.length_size}) {
    if (field == 0) continue;
    hr = main_.Read(bytes + size, static_cast<ULONG>(field), vbIsEnd);
    if (FAILED(hr)) {
      // The 4-byte length is read as loadULong reads, which reports a
      // failing read as E_FAIL.
      if (field == 4) hr = E_FAIL;
      break;
    }
    if (*vbIsEnd) break;
    size += field;
  }

  const tslv::wire::DecodedHeader decoded = tslv::wire::DecodeFrom(std::span(bytes, size));
  string_length_flag_ = decoded.header.string_length;
  hdr->recordType = decoded.header.type;
  hdr->headerLength = static_cast<ULONG>(decoded.size);
  if (decoded.whole >= tslv::wire::HeaderPart::kSchema) {
    hdr->schema = decoded.header.schema;
    hdr->byteValueLength = decoded.header.length;
  } else if (decoded.whole == tslv::wire::HeaderPart::kType && layout.schema_size != 0) {
    // The schema field is read as loadUShort reads, straight into the
    // schema: cut short by the data it holds what arrived of it, the rest
    // 0; cut by a failing Read, what the Read left in it, not reordered.
    // The length stays as it was.
    hdr->schema = FAILED(hr) ? AsLeft(bytes + size) : tslv::wire::DecodeFixed16(bytes + size);
  } else if (decoded.whole == tslv::wire::HeaderPart::kWord && FAILED(hr)) {
    // So is the type word, into the type.
    hdr->recordType = AsLeft(bytes + size);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CSSTSLV::loadHeader(TSLVHeaderDataTag* hdr, VARIANT_BOOL* vbIsEnd) {
  if (hdr == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  *hdr = TSLVHeaderDataTag{};
  *vbIsEnd = VARIANT_FALSE;
  HRESULT hr = main_.StepOverRestOfRecord();
  if (FAILED(hr)) return hr;
  hr = CSSTSLV::readHeader(hdr, vbIsEnd);
  if (FAILED(hr)) return hr;
  main_.EnterRecord(hdr->byteValueLength);
  return S_OK;
}

HRESULT CSSTSLV::loadBlock(BYTE* buffer, ULONG blockSize, VARIANT_BOOL* vbIsEnd) {
  if (buffer == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  if (blockSize == 0) return S_OK;
  *vbIsEnd = VARIANT_FALSE;
  return main_.Read(buffer, blockSize, vbIsEnd);
}
