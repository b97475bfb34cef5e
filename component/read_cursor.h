// The main stream as the component reads it, and the unread count of the
// current record. Every load, header read, block read and string read goes
// through here: this is the one place that clamps what a stream says it
// delivered to what was asked for, lowers the count by what arrived, and
// sets the end flag when less arrived than was asked for.
#ifndef TSLV_COMPONENT_READ_CURSOR_H_
#define TSLV_COMPONENT_READ_CURSOR_H_

#include <cstdint>

#include <tslv/tslv.h>

#include "server/com_ptr.h"

namespace tslv {

class ReadCursor {
 public:
  ReadCursor() = default;
  ReadCursor(const ReadCursor&) = delete;
  ReadCursor& operator=(const ReadCursor&) = delete;

  // ---- The stream ----

  IStream* stream() const { return stream_.get(); }
  explicit operator bool() const { return static_cast<bool>(stream_); }
  // The stream is the host's (init): the host sees its position, so no read
  // may go beyond the bytes a load consumes.
  bool on_hosts_stream() const { return hosts_; }

  // Drops the stream; the count stays.
  void Close() {
    stream_.Release();
    hosts_ = false;
  }
  // Drops the stream and gives the place for a new one of the component's
  // own, as the platform's functions that make streams fill it.
  IStream** PlaceForOwnStream() {
    Close();
    return &stream_;
  }
  void UseHostsStream(IStream* stream) {
    stream_ = CComPtr<IStream>(stream);
    hosts_ = true;
  }

  // ---- The unread count ----

  // As UnreadBytesForCurRec reports it: the low 32 bits.
  ULONG unread() const { return static_cast<ULONG>(unread_); }
  // Entering a record of length bytes, or none.
  void EnterRecord(ULONG length) { unread_ = length; }
  void ClearUnread() { unread_ = 0; }

  // ---- Reading ----

  // One Read of up to n bytes into buffer. What arrives lowers the count,
  // never by more than n, and sets *end when it is less than n. A failing
  // Read counts nothing and leaves *end; its code is returned, and so is a
  // working Read's success code. delivered, if given, gets the bytes that
  // arrived (0 after a failure).
  HRESULT Read(void* buffer, ULONG n, VARIANT_BOOL* end, ULONG* delivered = nullptr) {
    ULONG got = 0;
    HRESULT hr = stream_->Read(buffer, n, &got);
    if (FAILED(hr))
      got = 0;
    else
      Deliver(n, got, end);
    if (delivered != nullptr) *delivered = got;
    return hr;
  }

  // The same, except that any result but S_OK is returned at once with
  // nothing counted and *end left: loadBlock passes every other code on.
  HRESULT ReadBlock(void* buffer, ULONG n, VARIANT_BOOL* end);

  // One Read of up to n bytes that counts nothing: bytes read ahead, to be
  // counted with CountReadAhead once it is known how many belong to the
  // value, or moved back over.
  HRESULT ReadAhead(void* buffer, ULONG n, ULONG* delivered);
  // Counts bytes read ahead as read; a negative number gives bytes counted
  // before back to the record.
  void CountReadAhead(std::int64_t bytes) { unread_ -= bytes; }

  // Moves the stream by distance bytes in one Seek, counting nothing.
  HRESULT MoveBy(std::int64_t distance);
  // Moves on over n bytes that count as read, without reading them.
  HRESULT Skip(ULONG n);

  // Steps over what is left of the current record, never past the end of
  // the data, or back to the record's end after loads that read past it.
  HRESULT StepOverRestOfRecord();

 private:
  void Deliver(ULONG asked, ULONG& got, VARIANT_BOOL* end) {
    if (got > asked) got = asked;  // a host stream cannot make us count more than we asked
    unread_ -= got;
    if (got < asked) *end = VARIANT_TRUE;
  }

  CComPtr<IStream> stream_;
  bool hosts_ = false;
  // Wider than the wire's 32 bits so that a length of 2^31 and more still
  // steps forward; reported in its low 32 bits.
  std::int64_t unread_ = 0;
};

}  // namespace tslv

#endif  // TSLV_COMPONENT_READ_CURSOR_H_
