// The main stream, its one owner: the stream itself, whose it is, the unread
// count of the current record and, over the component's own memory, a
// window through which it is read and written in place. Every load, header
// read, block read and string read goes
// through here: this is the one place that refuses a stream that says it
// delivered more than was asked for, lowers the count by what arrived, and
// sets the end flag when less arrived than was asked for.
//
// On a memory stream the component made itself (initRead, initRead2,
// initWrite) the cursor reads the stream's memory block in place, through a
// window over its bytes, and keeps the position itself: no call reaches the
// stream while a read lies wholly inside the data. The stream's own
// position is brought up to date before any call that could see it, and
// whatever a window cannot answer exactly as the stream would (a read past
// the end, a move before the start) goes to the stream. A host's stream
// (init) meets every call, in order.
//
// Top-level records written to such a stream, where its block is the
// component's own too (initRead, initWrite), go into the block through the
// same window: the stream holds them where the writer keeps them, makes
// room for them at once (through SetSize, so that a stream that cannot grow
// says so at the record that needs the room), and copies them in when they
// are many or before anything else can see the stream. The stream's size
// follows the data, and its position the window's, before any other call
// on it.
#ifndef TSLV_COMPONENT_MAIN_STREAM_H_
#define TSLV_COMPONENT_MAIN_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tslv/tslv.h>
#include <tslv/wire/reader.h>

#include "server/com_ptr.h"

namespace tslv {

// Records finished for the main stream that wait, until it takes them, where
// their writer keeps them: the writer leaves those bytes as they are until
// the stream is done with them.
class PendingRecords {
 public:
  // The bytes the stream has not taken yet.
  virtual std::span<const BYTE> pending() const = 0;
  // The stream is done with the first n of them: it took them, or it is
  // going and they are no one's.
  virtual void Done(std::size_t n) = 0;

 protected:
  ~PendingRecords() = default;
};

// An empty growable memory stream over a moveable block of 0 bytes, which
// goes with the stream; null when it cannot be made.
HRESULT CreateEmptyMemoryStream(IStream** stream);

class MainStream {
 public:
  MainStream() = default;
  MainStream(const MainStream&) = delete;
  MainStream& operator=(const MainStream&) = delete;
  // A writer holding records here has gone before, and needs no word.
  ~MainStream() {
    held_from_ = nullptr;
    held_ = 0;
    Close();
  }

  // ---- The stream ----

  // For a call on the stream that neither uses nor moves its position nor
  // asks its size: the stream's own may lag behind the data written.
  IStream* stream() const { return stream_.get(); }
  // For any other call of the component's own on the stream: its position is
  // brought up to date and the window given up, since the call may move or
  // grow the block. Null without a stream; a failure to bring the position
  // up to date is returned through hr.
  IStream* SyncedStream(HRESULT* hr) {
    *hr = S_OK;
    if (at() == nullptr && !window_tried_) return stream_.get();  // nothing to bring up to date
    return SyncStream(hr);
  }
  explicit operator bool() const { return static_cast<bool>(stream_); }
  // The stream is the host's (init): the host sees its position, so no read
  // may go beyond the bytes a load consumes.
  bool on_hosts_stream() const { return hosts_; }

  // Lets go of the records held, with nothing copied: their writer drops them.
  void ForgetHeld() {
    if (held_ != 0) SetWindow(base_, window_.size(), window_.position());
    DropHeld();
  }
  // Drops the stream; the count stays.
  void Close() {
    DropWindow();
    stream_.Release();
    hosts_ = false;
    hosts_block_ = false;
  }
  // Drops the stream and gives the place for a new one of the component's
  // own, as the platform's functions that make streams fill it.
  IStream** PlaceForOwnStream() {
    Close();
    return &stream_;
  }
  // The same for a stream of the component's over the host's own block
  // (initRead2): it is read in place, but the host may look at its block
  // between any two calls, so nothing written waits.
  IStream** PlaceForStreamOverHostsBlock() {
    Close();
    hosts_block_ = true;
    return &stream_;
  }
  void UseHostsStream(IStream* stream) {
    DropWindow();
    stream_ = CComPtr<IStream>(stream);
    hosts_ = true;
    hosts_block_ = false;
  }

  // ---- The unread count ----

  // As UnreadBytesForCurRec reports it: the low 32 bits.
  ULONG unread() const { return static_cast<ULONG>(Unread()); }
  // Entering a record of length bytes, or none.
  void EnterRecord(ULONG length) { limit_ = Address(at()) + length; }
  void ClearUnread() { limit_ = Address(at()); }

  // ---- Reading ----

  // One Read of up to n bytes into buffer. What arrives lowers the count
  // and sets *end when it is less than n. A failing Read counts nothing and
  // leaves *end; its code is returned, and so is a working Read's success
  // code. A Read that reports more than n is a broken stream: E_FAIL, as a
  // failing one. delivered, if given, gets the bytes that arrived (0 after
  // a failure).
  HRESULT Read(void* buffer, ULONG n, VARIANT_BOOL* end, ULONG* delivered = nullptr) {
    if (InWindow(n)) {
      CopySmall(buffer, Take(n), n);
      if (delivered != nullptr) *delivered = n;
      return S_OK;
    }
    return ReadFromStream(buffer, n, end, delivered);
  }

  // One Read of up to n bytes that counts nothing: bytes read ahead, to be
  // counted with CountReadAhead once it is known how many belong to the
  // value, or moved back over.
  HRESULT ReadAhead(void* buffer, ULONG n, ULONG* delivered);
  // Counts bytes read ahead as read; a negative number gives bytes counted
  // before back to the record.
  void CountReadAhead(std::int64_t bytes) { limit_ -= bytes; }

  // Moves the stream by distance bytes in one Seek, counting nothing.
  HRESULT MoveBy(std::int64_t distance);
  // Moves to the start, as Seek(0, STREAM_SEEK_SET), counting nothing.
  HRESULT Rewind();
  // Moves on over n bytes that count as read, without reading them.
  HRESULT Skip(ULONG n);

  // Steps over what is left of the current record, never past the end of
  // the data, or back to the record's end after loads that read past it.
  HRESULT StepOverRestOfRecord();

  // ---- Writing into the component's own memory ----

  // Holds n more bytes of records, the last n of from's pending ones, to go
  // into the stream at the position after those held before, and makes room
  // for them in the stream now. False, with nothing more held, where the
  // stream or its block is a host's, no window can be had or the stream
  // cannot grow; the bytes held before are then in the stream.
  bool Hold(PendingRecords* from, std::size_t n) {
    if (at() != nullptr && held_from_ == from && held_ + n <= stream_size_ - window_.position()) {
      held_ += n;
      window_.PushLimit(0);
      return true;
    }
    return HoldTheWholeWay(from, n);
  }
  // The bytes held and not yet copied into the stream's memory.
  std::size_t held() const { return held_; }
  // Copies them in at the position, which moves on past them.
  void FlushHeld() {
    if (held_ != 0) CopyHeld();
  }

  // ---- The component's own memory ----

  // The size of the data in the component's own stream, records waiting to
  // go in included, told by the window without a call on the stream (which
  // would give the window up); false where there is no window.
  bool OwnDataSize(std::uint64_t* size) {
    if (at() == nullptr) return false;
    FlushHeld();
    *size = window_.size();
    return true;
  }

  // The bytes from the position to the end of the data, when the main
  // stream is one the component made and its block can be had; empty
  // otherwise, and then every read goes through the stream.
  std::span<const BYTE> OwnBytes() {
    FlushHeld();
    if (at() == nullptr && !window_tried_ && stream_ && !hosts_) OpenWindow();
    return window_.available();
  }
  // Moves on over n of those bytes, counting them as read: the limit stays.
  void Consume(std::size_t n) { window_.Take(n); }
  // True when the next n bytes, at least one, lie in the window.
  bool InWindow(std::size_t n) const { return window_.Has(n); }
  // The next n bytes, which lie in the window, consumed and counted.
  const BYTE* Take(std::size_t n) { return window_.Take(n); }

 private:
  // Most reads are of one value: a few bytes, for which a call to memcpy
  // costs more than the copy.
  static void CopySmall(void* to, const BYTE* from, std::size_t n) {
    switch (n) {
      case 1:
        std::memcpy(to, from, 1);
        break;
      case 2:
        std::memcpy(to, from, 2);
        break;
      case 4:
        std::memcpy(to, from, 4);
        break;
      case 8:
        std::memcpy(to, from, 8);
        break;
      default:
        std::memcpy(to, from, n);
    }
  }
  // What a stream's Read gave for n bytes asked: a stream that reports more
  // than it was asked for has written past the buffer or lies about what it
  // did, and nothing it says can be counted.
  static HRESULT CheckedRead(HRESULT hr, ULONG n, ULONG* got) {
    if (SUCCEEDED(hr) && *got > n) hr = E_FAIL;
    if (FAILED(hr)) *got = 0;
    return hr;
  }

  // The position in the window as a number, 0 without one.
  static std::int64_t Address(const BYTE* at) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(at));
  }
  // The unread count: wider than the wire's 32 bits so that a length of
  // 2^31 and more still steps forward; reported in its low 32 bits.
  std::int64_t Unread() const { return limit_ - Address(at()); }
  // The position in the window; null without one.
  const BYTE* at() const { return window_.at(); }
  // Moves the window's position to `position` without counting.
  void MoveWindowTo(std::size_t position) {
    const BYTE* const to = base_ + position;
    limit_ += Address(to) - Address(at());
    window_.Seek(position);
  }
  // Moves the window's position n bytes on, within it, without counting.
  void MoveWindowOn(std::size_t n) {
    limit_ += static_cast<std::int64_t>(n);
    window_.Take(n);
  }
  // A window over size bytes from base on, at position, reads stopping at
  // the end of the data; the count stays.
  void SetWindow(BYTE* base, std::size_t size, std::size_t position) {
    const std::int64_t unread = Unread();
    base_ = base;
    window_ = wire::Reader({base, size});
    window_.Seek(position);
    limit_ = Address(at()) + unread;
  }

  bool HoldTheWholeWay(PendingRecords* from, std::size_t n);
  void CopyHeld();
  // Lets go of what is held, with nothing copied: the stream is going.
  void DropHeld();
  // Makes the stream's size room for n bytes at the position, or more, and
  // follows its block where that moves; false where it cannot grow, or where
  // the block is lost, and then no window is left.
  bool GrowStream(std::size_t n);
  // The block of a stream of the component's own, locked, and its handle;
  // null where it cannot be had.
  BYTE* LockOwnBlock(HGLOBAL* block);
  HRESULT ReadFromStream(void* buffer, ULONG n, VARIANT_BOOL* end, ULONG* delivered);
  IStream* SyncStream(HRESULT* hr);
  // Locks the block of a stream of the component's own and reads its size
  // and position; leaves no window where any of that cannot be had.
  void OpenWindow();
  // The stream is the component's own and stands past its end, after a seek
  // there: a Read delivers nothing there, as ISequentialStream::Read is
  // documented to at the end of a stream, so it is answered here and not
  // asked of the stream (Wine's memory stream copies bytes from beyond its
  // block instead).
  bool PastOwnEnd();
  void DropWindow();
  // Brings the stream's size to the data's and its position to the window's,
  // after copying in what was taken to be written; a stream whose size
  // changed leaves no window, as its block may have moved.
  HRESULT SyncPosition();
  std::size_t Offset(const BYTE* to) const { return static_cast<std::size_t>(to - base_); }
  // After a call on the stream that moved its position by moved bytes from
  // the window's: the window follows, or is given up where it cannot.
  void FollowStream(std::uint64_t moved);

  CComPtr<IStream> stream_;
  bool hosts_ = false;
  bool hosts_block_ = false;  // the stream is ours, its block the host's
  // Where the current record ends: the position plus the unread count. Kept
  // so, a read in the window moves the position alone and a run of loads
  // stores one number each.
  std::int64_t limit_ = 0;

  // The window: a reader over the locked block's bytes from base_, as many
  // as the data holds, at the position. Reads in it stop at the end of the
  // data, or at the position while bytes held to be written wait there, so
  // that a read copies them in first. Empty while there is none.
  HGLOBAL locked_ = nullptr;
  BYTE* base_ = nullptr;
  wire::Reader window_;
  const BYTE* stream_at_ = nullptr;  // where the stream's own position is, in the window
  std::size_t stream_size_ = 0;      // the stream's own size, at least the data's
  std::size_t opened_size_ = 0;      // the data's size when the window opened
  // The bytes held to be written: the last held_ of held_from_'s pending ones.
  PendingRecords* held_from_ = nullptr;
  std::size_t held_ = 0;
  bool window_tried_ = false;  // a window could not be had; not tried again until it might
  bool past_end_ = false;      // that was because the stream stands past its end
};

}  // namespace tslv

#endif  // TSLV_COMPONENT_MAIN_STREAM_H_
