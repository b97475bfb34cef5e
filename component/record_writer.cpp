// Building records: each open record collects its values in a body, inside
// the body of the record around it, and ending it puts its header in front
// of its body there, or writes both into the main stream at the top level.
#include <span>

#include <tslv/tslv.h>
#include <tslv/wire/header.h>

#include "component/csstslv.h"

HRESULT CSSTSLV::startRecord(USHORT recordType_, USHORT schema) {
  return writer_.Start(recordType_, schema);
}

HRESULT CSSTSLV::endRecord() {
  if (writer_.depth() != 0) return writer_.EndNested();
  return EndTopLevelRecord();
}

HRESULT CSSTSLV::EndTopLevelRecord() {
  if (!writer_.open()) return S_OK;
  // Into the component's own memory, where the header fits the room kept
  // for it: the record waits where it is, after those before it, until the
  // main stream copies them in together.
  if (writer_.EndHeld(main_)) return S_OK;
  // The whole way: the records before it go into the main stream first.
  writer_.DropFinished(main_);
  HRESULT hr = S_OK;
  IStream* const target = main_.SyncedStream(&hr);
  if (FAILED(hr)) return hr;
  hr = main_.on_hosts_stream() || target == nullptr ? writeRecord(writer_.context(), target)
                                                    : WriteToOwnStream(target);
  if (FAILED(hr)) return hr;
  writer_.EndedTopLevel();
  return S_OK;
}

HRESULT CSSTSLV::WriteToOwnStream(IStream* target) {
  // Into the component's own memory in one Write: the header goes right in
  // front of the body, into the room kept for it, and the room the bodies
  // keep in front of them where it needs more.
  const std::span<BYTE> record = writer_.Sealed();
  if (record.empty()) return writeRecord(writer_.context(), target);  // not in one piece
  const std::size_t header_size = record.size() - writer_.context().body_size;
  const auto total = static_cast<ULONG>(record.size());
  ULONG accepted = 0;
  HRESULT hr = target->Write(record.data(), total, &accepted);
  if (FAILED(hr)) return hr;
  // Short in the header, or short in the body, as writeRecord reports them.
  if (accepted < header_size) return E_OUTOFMEMORY;
  return accepted < total ? E_FAIL : S_OK;
}

HRESULT CSSTSLV::WriteWhole(ISequentialStream* target, const BYTE* bytes, ULONG n) {
  ULONG accepted = 0;
  HRESULT hr = target->Write(bytes, n, &accepted);
  if (FAILED(hr)) return hr;
  if (accepted > n) return E_FAIL;  // a broken stream: it took what it was not given
  return accepted < n ? E_OUTOFMEMORY : S_OK;
}

HRESULT CSSTSLV::writeULong(ULONG value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  BYTE bytes[4];
  tslv::wire::EncodeFixed32(bytes, value);
  return WriteWhole(target, bytes, sizeof bytes);
}

HRESULT CSSTSLV::writeUShort(USHORT value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  BYTE bytes[2];
  tslv::wire::EncodeFixed16(bytes, value);
  return WriteWhole(target, bytes, sizeof bytes);
}

HRESULT CSSTSLV::writeByte(BYTE value, ISequentialStream* target) {
  if (target == nullptr) return E_POINTER;
  return WriteWhole(target, &value, 1);
}

HRESULT CSSTSLV::writeRecord(RecordContext context, IStream* target) {
  if (target == nullptr) return E_POINTER;
  const auto length = static_cast<ULONG>(context.body_size);
  tslv::wire::RecordHeader header;
  header.type = context.recordType;
  header.schema = context.schema;
  header.length = length;
  // Field by field, so that a target which takes part of the header keeps
  // whole fields only up to the first that failed.
  BYTE encoded[tslv::wire::kMaxHeaderSize];
  tslv::wire::EncodeTo(encoded, header);
  const tslv::wire::HeaderLayout layout = tslv::wire::HeaderLayout::For(header);
  const BYTE* field = encoded;
  for (const std::size_t size :
       {tslv::wire::kMinHeaderSize, layout.type_size, layout.schema_size, layout.length_size}) {
    if (size == 0) continue;
    HRESULT hr = WriteWhole(target, field, static_cast<ULONG>(size));
    if (FAILED(hr)) return hr;
    field += size;
  }
  if (length == 0) return S_OK;
  // Then the body, in one call.
  ULONG accepted = 0;
  HRESULT hr = target->Write(context.body, length, &accepted);
  if (FAILED(hr)) return hr;
  return accepted == length ? S_OK : E_FAIL;
}

HRESULT CSSTSLV::saveBlock(BYTE* aBuf, ULONG ulLength) {
  if (aBuf == nullptr) return E_POINTER;
  if (ulLength == 0) return S_OK;
  return writer_.Append(aBuf, ulLength);
}

HRESULT CSSTSLV::getWriteBuf(BYTE** pBuf, ULONG* pcActual) {
  if (pcActual == nullptr || pBuf == nullptr) return E_POINTER;
  if (!main_) return E_UNEXPECTED;
  *pcActual = 0;
  HRESULT hr = S_OK;
  IStream* const stream = main_.SyncedStream(&hr);
  if (FAILED(hr)) return hr;
  // Without the size there is no telling what to copy: a stream that holds
  // records must not look empty.
  STATSTG stat{};
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    *pBuf = nullptr;
    return hr;
  }
  const auto size = static_cast<ULONG>(stat.cbSize.QuadPart);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
  if (FAILED(hr)) return hr;
  hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;

  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
  // Whatever fails below, the position goes back where it was, so that the
  // next top-level record still lands after the earlier ones.
  auto fail_restoring = [&](HRESULT failure) {
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return failure;
  };

  BYTE* buffer = static_cast<BYTE*>(CoTaskMemAlloc(size));
  *pBuf = buffer;
  if (buffer == nullptr) return fail_restoring(E_OUTOFMEMORY);
  ULONG delivered = 0;
  hr = stream->Read(buffer, size, &delivered);
  if (FAILED(hr)) return fail_restoring(hr);
  // Fewer bytes than the stream holds, or more than asked for: a broken stream.
  if (delivered != size) return fail_restoring(E_FAIL);
  *pcActual = size;
  return stream->Seek(back, STREAM_SEEK_SET, nullptr);
}
