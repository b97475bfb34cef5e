// The component's writer: the records being built, on the wire core's
// builder, which owns their bodies and levels, and the top-level records it
// has finished that wait for the main stream to take them.
#ifndef TSLV_COMPONENT_RECORD_WRITER_H_
#define TSLV_COMPONENT_RECORD_WRITER_H_

#include <cstddef>
#include <span>

#include <tslv/tslv.h>
#include <tslv/wire/builder.h>
#include <tslv/wire/check.h>

#include "component/main_stream.h"

namespace tslv {

// One record being written, as writeRecord takes it: a view of its body.
struct RecordContext {
  USHORT recordType = 0;
  USHORT schema = 0;
  bool open = false;
  const BYTE* body = nullptr;
  std::size_t body_size = 0;
};

class RecordWriter final : public PendingRecords {
 public:
  // The record stack never grows beyond this many entries.
  static constexpr std::size_t kMaxRecordStackGrowth = 67108863;
  // The most storage the bodies keep once a top-level record has ended:
  // kept, it spares the records to come growing it again; beyond this, a
  // record's copy in the main stream would hold the memory twice.
  static constexpr std::size_t kBodiesKeptAtMost = std::size_t{64} << 20;
  // Top-level records written to the component's own stream wait in the
  // bodies, to be copied in together, until they reach this many bytes.
  static constexpr std::size_t kHeldAtMost = 4096;

  RecordWriter() : builder_(kMaxRecordStackGrowth) {}
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  const wire::RecordBuilder& builder() const { return builder_; }

  // ---- Values, into the current record's body ----

  // Appends bytes; E_OUTOFMEMORY, with nothing appended, when it cannot grow.
  HRESULT Append(const BYTE* bytes, std::size_t n) {
    return builder_.Append(bytes, n) ? S_OK : E_OUTOFMEMORY;
  }
  // Appends the n bytes that encode(where) lays out at where, inline.
  template <typename Encode>
  HRESULT AppendEncoded(std::size_t n, Encode encode) {
    BYTE* where = builder_.Extend(n);
    if (where == nullptr) return E_OUTOFMEMORY;
    encode(where);
    builder_.Commit(n);
    return S_OK;
  }
  BYTE* Extend(std::size_t n) { return builder_.Extend(n); }
  void Commit(std::size_t n) { builder_.Commit(n); }

  // ---- Records ----

  HRESULT Start(USHORT type, USHORT schema) {
    return builder_.Start(type, schema) == wire::RecordBuilder::Status::kOk ? S_OK : E_FAIL;
  }
  // The open records around the current one.
  std::size_t depth() const { return builder_.depth(); }
  bool open() const { return builder_.current().open(); }
  // Ends a record inside another.
  HRESULT EndNested() {
    return builder_.EndNested() == wire::RecordBuilder::Status::kOk ? S_OK : E_OUTOFMEMORY;
  }
  RecordContext context() const {
    const std::span<const BYTE> body = builder_.body();
    return {builder_.current().type(), builder_.current().schema(), open(), body.data(),
            body.size()};
  }

  // ---- Top-level records ----

  // Ends the open top-level record into the component's own memory with
  // its header in the room kept for it, held by the main stream to be
  // copied in with those after it; false, with the record still open, where
  // that cannot be. Bytes just stored are then not read back at once, which
  // would wait for the stores.
  bool EndHeld(MainStream& main) {
    const std::span<const BYTE> record = builder_.SealInRoom();
    if (record.empty() || !main.Hold(this, record.size())) return false;
    builder_.KeepTopLevel();
    if (builder_.finished().size() >= kHeldAtMost) {
      main.FlushHeld();
      builder_.DropFinished();
      taken_ = 0;
    }
    return true;
  }
  // The open top-level record alone at the start of the bodies, the records
  // before it taken into the main stream and dropped.
  void DropFinished(MainStream& main) {
    main.FlushHeld();
    TSLV_INVARIANT(taken_ == builder_.finished().size());
    builder_.DropFinished();
    taken_ = 0;
  }
  // The record, header and body, for one Write; empty where it cannot be
  // had in one piece.
  std::span<BYTE> Sealed() { return builder_.Seal(); }
  // Closes the top-level record once its bytes are in the main stream.
  void EndedTopLevel() {
    builder_.DropTopLevel();
    builder_.TrimStorage(kBodiesKeptAtMost);
  }

  // Drops every record, open or finished, after the main stream let go of
  // what it held.
  void Reset() {
    builder_.Reset();
    taken_ = 0;
  }

  // PendingRecords
  std::span<const BYTE> pending() const override { return builder_.finished().subspan(taken_); }
  void Done(std::size_t n) override {
    TSLV_INVARIANT(n <= pending().size());
    taken_ += n;
  }

 private:
  wire::RecordBuilder builder_;
  std::size_t taken_ = 0;  // of the finished records, those the main stream has taken
};

}  // namespace tslv

#endif  // TSLV_COMPONENT_RECORD_WRITER_H_
