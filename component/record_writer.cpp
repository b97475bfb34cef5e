// Building records: each open record collects its values in a body, inside
// the body of the record around it, and ending it puts its header in front
// of its body there, or writes both into the main stream at the top level.
#include <cassert>
#include <cstring>
#include <limits>

#include <tslv/tslv.h>
#include <tslv/wire/header.h>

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

bool CSSTSLV::GrowRecordStack() {
  // The stack grows as a growable array of open records does: its room
  // becomes 1, then doubles, and never beyond kMaxRecordStackGrowth; the
  // current context takes one level more.
  const std::size_t room = levels_.size() - 1;
  const std::size_t grown = room == 0 ? 1 : room * 2;
  if (grown > kMaxRecordStackGrowth) return false;
  try {
    levels_.resize(grown + 1);
  } catch (...) {
    return false;
  }
  return true;
}

namespace {

// The header a record most likely gets, with a one-byte length: the room
// kept for it, so that the body need not move when the record ends.
std::size_t LikelyHeaderSize(USHORT type, USHORT schema) {
  tslv::wire::RecordHeader likely;
  likely.type = type;
  likely.schema = schema;
  likely.length = 1;
  return tslv::wire::HeaderLayout::For(likely).size();
}

}  // namespace

// The common cases inline, where the stack and the bodies have room; every
// other goes the whole way.
HRESULT CSSTSLV::startRecord(USHORT recordType_, USHORT schema) {
  const std::size_t room = LikelyHeaderSize(recordType_, schema);
  // Every level above the first is an open record, so only the first is
  // looked at: the next record need not wait for the level just stored.
  if (depth_ != 0 || levels_[0].open()) {  // inside the open record's body
    if (depth_ + 1 == levels_.size() || bodies_.room() < room) {
      return StartRecordTheWholeWay(recordType_, schema);
    }
    const std::size_t begin = bodies_.size();
    bodies_.Commit(room);
    levels_[++depth_] = tslv::RecordLevel::Open(recordType_, schema, room, begin);
    return S_OK;
  }
  // Renewing the context: what was saved with no record open goes.
  const std::size_t begin = levels_[0].begin();
  bodies_.Truncate(begin);
  if (bodies_.room() < room) return StartRecordTheWholeWay(recordType_, schema);
  bodies_.Commit(room);
  current() = tslv::RecordLevel::Open(recordType_, schema, room, begin);
  return S_OK;
}

HRESULT CSSTSLV::StartRecordTheWholeWay(USHORT recordType_, USHORT schema) {
  std::size_t begin = bodies_.size();  // inside the open record's body
  if (current().open()) {
    if (!PushOpenRecord()) return E_FAIL;
  } else {
    // Renewing the context: what was saved with no record open goes.
    begin = current().begin();
    bodies_.Truncate(begin);
  }
  // Without memory for the room, the header takes its place when the
  // record ends.
  std::size_t room = LikelyHeaderSize(recordType_, schema);
  if (bodies_.Extend(room) != nullptr) {
    bodies_.Commit(room);
  } else {
    room = 0;
  }
  current() = tslv::RecordLevel::Open(recordType_, schema, room, begin);
  return S_OK;
}

namespace {

tslv::wire::RecordHeader HeaderOf(const tslv::RecordLevel& level, const tslv::RecordBody& bodies) {
  tslv::wire::RecordHeader header;
  header.type = level.recordType();
  header.schema = level.schema();
  // The length field holds the body's size in its low 32 bits, and so many
  // bytes follow it.
  header.length = static_cast<ULONG>(bodies.size() - level.body_begin());
  return header;
}

// Encodes the header of the record at `level` into the room kept in front
// of its body, which fits a one-byte length: bodies of 1 to 255 bytes. False,
// with nothing written, for any other.
bool EncodeHeaderInRoom(const tslv::RecordLevel& level, tslv::RecordBody& bodies) {
  const tslv::wire::RecordHeader header = HeaderOf(level, bodies);
  if (level.room() == 0 || header.length - 1 >= 0xFF) return false;
  const std::size_t size = tslv::wire::EncodeTo(bodies.mutable_data() + level.begin(), header);
  assert(size == level.room());
  (void)size;
  return true;
}

// Moves n bytes from `from` to `to`, inside the buffer, where they may
// overlap. Most bodies that move are a few values long, for which a call to
// memmove costs more than the move: each piece is read whole before the
// pieces are written.
template <std::size_t kPiece>
void MoveInTwoPieces(const BYTE* from, std::size_t n, BYTE* to) {
  BYTE head[kPiece];
  BYTE tail[kPiece];
  std::memcpy(head, from, kPiece);
  std::memcpy(tail, from + n - kPiece, kPiece);
  std::memcpy(to, head, kPiece);
  std::memcpy(to + n - kPiece, tail, kPiece);
}

void MoveBytes(const BYTE* from, std::size_t n, BYTE* to) {
  if (n > 32) {
    std::memmove(to, from, n);
  } else if (n >= 16) {
    MoveInTwoPieces<16>(from, n, to);
  } else if (n >= 8) {
    MoveInTwoPieces<8>(from, n, to);
  } else if (n >= 4) {
    MoveInTwoPieces<4>(from, n, to);
  } else if (n != 0) {
    BYTE moved[4];
    for (std::size_t i = 0; i < n; ++i) moved[i] = from[i];
    for (std::size_t i = 0; i < n; ++i) to[i] = moved[i];
  }
}

}  // namespace

HRESULT CSSTSLV::endRecord() {
  if (depth_ == 0) return EndTopLevelRecord();
  // The header goes into the room kept in front of the body, which stays in
  // the enclosing record's body.
  if (!EncodeHeaderInRoom(current(), bodies_)) return EndRecordMovingBody();
  --depth_;
  return S_OK;
}

// A header of another size than the room kept for it moves the body.
HRESULT CSSTSLV::EndRecordMovingBody() {
  const tslv::RecordLevel& level = current();
  const tslv::wire::RecordHeader header = HeaderOf(level, bodies_);
  const std::size_t header_size = tslv::wire::HeaderLayout::For(header).size();
  const std::size_t body_size = bodies_.size() - level.body_begin();
  if (header_size > level.room()) {
    const std::size_t more = header_size - level.room();
    if (bodies_.Extend(more) == nullptr) return E_OUTOFMEMORY;
    bodies_.Commit(more);
  }
  BYTE* const begin = bodies_.mutable_data() + level.begin();
  MoveBytes(begin + level.room(), body_size, begin + header_size);
  bodies_.Truncate(level.begin() + header_size + body_size);
  tslv::wire::EncodeTo(begin, header);
  --depth_;
  return S_OK;
}

HRESULT CSSTSLV::EndTopLevelRecord() {
  tslv::RecordLevel& level = current();
  if (!level.open()) return S_OK;
  // Into the component's own memory: the header goes into the room kept for
  // it, as inside a record, and the record waits where it is, after those
  // before it, until the cursor copies them in together. Bytes just stored
  // are then not read back at once, which would wait for the stores.
  // Where the cursor cannot take it, the header in the room is of no harm:
  // the whole way writes its own.
  const std::size_t end = bodies_.size();
  if (EncodeHeaderInRoom(level, bodies_) && cursor_.Defer(bodies_, level.begin(), end)) {
    level = tslv::RecordLevel::Closed(end);
    if (end >= kDeferredAtMost) {
      cursor_.FlushDeferred();
      bodies_.Truncate(0);
      level = tslv::RecordLevel::Closed(0);
    }
    return S_OK;
  }
  return EndTopLevelRecordTheWholeWay();
}

HRESULT CSSTSLV::EndTopLevelRecordTheWholeWay() {
  cursor_.FlushDeferred();
  tslv::RecordLevel& level = current();
  // Records before it in the bodies are in the main stream now.
  if (level.begin() != 0) {
    const std::size_t size = bodies_.size() - level.begin();
    BYTE* const bodies = bodies_.mutable_data();
    std::memmove(bodies, bodies + level.begin(), size);
    bodies_.Truncate(size);
    level = tslv::RecordLevel::Open(level.recordType(), level.schema(), level.room(), 0);
  }
  HRESULT hr = S_OK;
  IStream* const target = cursor_.SyncedStream(&hr);
  if (FAILED(hr)) return hr;
  hr = cursor_.on_hosts_stream() || target == nullptr ? writeRecord(level.context(bodies_), target)
                                                      : WriteToOwnStream(target);
  if (FAILED(hr)) return hr;
  bodies_.Truncate(level.begin());
  level = tslv::RecordLevel::Closed(level.begin());
  // Storage is kept for the records to come, but not that of a very large
  // one, which a copy in the main stream now doubles.
  if (bodies_.capacity() > kBodiesKeptAtMost) bodies_ = tslv::RecordBody{};
  return S_OK;
}

HRESULT CSSTSLV::WriteToOwnStream(IStream* target) {
  const tslv::RecordLevel& level = current();
  const tslv::wire::RecordHeader header = HeaderOf(level, bodies_);
  BYTE* const bodies = bodies_.mutable_data();
  if (header.length > std::numeric_limits<ULONG>::max() - tslv::wire::kMaxHeaderSize ||
      level.begin() != 0 || bodies == nullptr) {
    return writeRecord(level.context(bodies_), target);  // not in one piece
  }
  // Into the component's own memory in one Write: the header goes right in
  // front of the body, into the room kept for it, and the room the bodies
  // keep in front of them where it needs more.
  const std::size_t header_size = tslv::wire::HeaderLayout::For(header).size();
  BYTE* const start = bodies + level.room() - header_size;
  tslv::wire::EncodeTo(start, header);
  const auto total = static_cast<ULONG>(header_size + header.length);
  ULONG accepted = 0;
  HRESULT hr = target->Write(start, total, &accepted);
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
  return AppendToBody(aBuf, ulLength);
}

HRESULT CSSTSLV::getWriteBuf(BYTE** pBuf, ULONG* pcActual) {
  if (pcActual == nullptr || pBuf == nullptr) return E_POINTER;
  if (!cursor_) return E_UNEXPECTED;
  *pcActual = 0;
  HRESULT hr = S_OK;
  IStream* const stream = cursor_.SyncedStream(&hr);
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
