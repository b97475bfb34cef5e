// Building records: each open record collects its values in a body stream
// of its own, and ending it writes its header and body into the enclosing
// record, or into the main stream at the top level.
#include <tslv/tslv.h>

#include "codecs/coding.h"
#include "codecs/record_header.h"
#include "component/csstslv.h"

namespace tslv {

HRESULT CreateEmptyMemoryStream(IStream** stream) {
  *stream = nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (block == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream);
  if (FAILED(hr)) GlobalFree(block);
  return hr;
}

}  // namespace tslv

void CSSTSLV::RenewContext(RecordContext& context) {
  context.body.Release();
  context.open = false;
  // A body that cannot be made is not reported here: saves into the context
  // then fail, and the next renewal tries again.
  tslv::CreateEmptyMemoryStream(&context.body);
}

bool CSSTSLV::PushOpenRecord() {
  if (record_stack_.size() == record_stack_.capacity()) {
    std::size_t capacity = record_stack_.capacity() == 0 ? 1 : record_stack_.capacity() * 2;
    if (capacity > kMaxRecordStackGrowth) return false;
    try {
      record_stack_.reserve(capacity);
    } catch (...) {
      return false;
    }
  }
  record_stack_.push_back(current_);
  return true;
}

HRESULT CSSTSLV::startRecord(USHORT recordType_, USHORT schema) {
  if (current_.open && !PushOpenRecord()) return E_FAIL;
  RenewContext(current_);
  current_.open = true;
  current_.recordType = recordType_;
  current_.schema = schema;
  return S_OK;
}

HRESULT CSSTSLV::endRecord() {
  if (record_stack_.empty()) {
    if (!current_.open) return S_OK;
    HRESULT hr = writeRecord(current_, cursor_.stream());
    if (FAILED(hr)) return hr;
    RenewContext(current_);
    return S_OK;
  }
  if (current_.open) {
    HRESULT hr = writeRecord(current_, record_stack_.back().body.get());
    if (FAILED(hr)) return hr;
  }
  current_ = std::move(record_stack_.back());
  record_stack_.pop_back();
  return S_OK;
}

HRESULT CSSTSLV::WriteWhole(ISequentialStream* target, const BYTE* bytes, ULONG n) {
  ULONG accepted = 0;
  HRESULT hr = target->Write(bytes, n, &accepted);
  if (FAILED(hr)) return hr;
  return accepted < n ? E_OUTOFMEMORY : S_OK;
}

HRESULT CSSTSLV::writeULong(ULONG value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  BYTE bytes[4];
  tslv::EncodeFixed32(bytes, value);
  return WriteWhole(target, bytes, sizeof bytes);
}

HRESULT CSSTSLV::writeUShort(USHORT value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  BYTE bytes[2];
  tslv::EncodeFixed16(bytes, value);
  return WriteWhole(target, bytes, sizeof bytes);
}

HRESULT CSSTSLV::writeByte(BYTE value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  return WriteWhole(target, &value, 1);
}

HRESULT CSSTSLV::writeRecord(RecordContext context, IStream* target) {
  if (target == nullptr) return E_POINTER;
  ULONG length = 0;
  if (context.body) {
    STATSTG stat{};
    if (SUCCEEDED(context.body->Stat(&stat, STATFLAG_NONAME))) {
      length = static_cast<ULONG>(stat.cbSize.QuadPart);
    }
  }
  tslv::RecordHeader header;
  header.type = context.recordType;
  header.schema = context.schema;
  header.length = length;
  // Field by field, so that a target which takes part of the header keeps
  // whole fields only up to the first that failed.
  const tslv::EncodedRecordHeader encoded = tslv::EncodeRecordHeader(header);
  const BYTE* field = encoded.bytes.data();
  for (std::size_t i = 0; i < encoded.field_count; ++i) {
    HRESULT hr = WriteWhole(target, field, encoded.field_sizes[i]);
    if (FAILED(hr)) return hr;
    field += encoded.field_sizes[i];
  }
  if (length == 0) return S_OK;

  LARGE_INTEGER start{};
  HRESULT hr = context.body->Seek(start, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  ULARGE_INTEGER count{};
  count.QuadPart = length;
  ULARGE_INTEGER read{};
  ULARGE_INTEGER written{};
  hr = context.body->CopyTo(target, count, &read, &written);
  if (FAILED(hr)) return hr;
  return read.QuadPart == written.QuadPart ? S_OK : E_FAIL;
}

HRESULT CSSTSLV::saveBlock(BYTE* aBuf, ULONG ulLength) {
  if (aBuf == nullptr) return E_POINTER;
  if (!current_.body) return E_UNEXPECTED;
  ULONG accepted = 0;
  HRESULT hr = current_.body->Write(aBuf, ulLength, &accepted);
  if (accepted == ulLength) return hr;
  // Nothing accepted of a non-empty block is a short write like any other,
  // unless the stream reported a failure of its own.
  if (accepted == 0 && FAILED(hr)) return hr;
  return E_OUTOFMEMORY;
}

HRESULT CSSTSLV::getWriteBuf(BYTE** pBuf, ULONG* pcActual) {
  if (pcActual == nullptr || pBuf == nullptr) return E_POINTER;
  if (!cursor_) return E_UNEXPECTED;
  *pcActual = 0;
  ULONG size = 0;
  STATSTG stat{};
  if (SUCCEEDED(cursor_.stream()->Stat(&stat, STATFLAG_NONAME))) {
    size = static_cast<ULONG>(stat.cbSize.QuadPart);
  }
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  HRESULT hr = cursor_.stream()->Seek(zero, STREAM_SEEK_CUR, &position);
  if (FAILED(hr)) return hr;
  hr = cursor_.stream()->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;

  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
  // Whatever fails below, the position goes back where it was, so that the
  // next top-level record still lands after the earlier ones.
  auto fail_restoring = [&](HRESULT failure) {
    cursor_.stream()->Seek(back, STREAM_SEEK_SET, nullptr);
    return failure;
  };

  BYTE* buffer = static_cast<BYTE*>(CoTaskMemAlloc(size));
  *pBuf = buffer;
  if (buffer == nullptr) return fail_restoring(E_OUTOFMEMORY);
  ULONG delivered = 0;
  hr = cursor_.stream()->Read(buffer, size, &delivered);
  if (FAILED(hr)) return fail_restoring(hr);
  if (delivered < size) return fail_restoring(E_FAIL);
  *pcActual = size;
  return cursor_.stream()->Seek(back, STREAM_SEEK_SET, nullptr);
}
