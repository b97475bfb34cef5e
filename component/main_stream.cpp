#include "component/main_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <tslv/wire/check.h>

namespace tslv {

HRESULT CreateEmptyMemoryStream(IStream** stream) {
  *stream = nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (block == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream);
  if (FAILED(hr)) GlobalFree(block);
  return hr;
}

namespace {

// The system's memory stream takes a move as a signed 32-bit number, so a
// longer move goes in pieces that each fit. A move of 0 is still asked for.
HRESULT MoveInPieces(IStream* stream, std::int64_t distance) {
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
    return MoveInPieces(stream, static_cast<std::int64_t>(n));
  }
  // Past the end by the stream's own account, or it cannot tell (a host's
  // Stat may report less than it holds): the end is where Seek finds it.
  ULARGE_INTEGER end{};
  hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &end);
  if (FAILED(hr)) return hr;
  if (end.QuadPart > position.QuadPart && end.QuadPart - position.QuadPart > n) {
    return MoveInPieces(stream, -static_cast<std::int64_t>(end.QuadPart - position.QuadPart - n));
  }
  return S_OK;
}

}  // namespace

BYTE* MainStream::LockOwnBlock(HGLOBAL* block) {
  *block = nullptr;
  if (FAILED(GetHGlobalFromStream(stream_.get(), block)) || *block == nullptr) return nullptr;
  return static_cast<BYTE*>(GlobalLock(*block));
}

void MainStream::OpenWindow() {
  window_tried_ = true;
  HGLOBAL block = nullptr;
  BYTE* const bytes = LockOwnBlock(&block);
  if (bytes == nullptr) return;
  STATSTG stat{};
  ULARGE_INTEGER position{};
  // The stream's size, not the block's, which may be larger; and a block
  // too small for the stream's size is never read in place.
  if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME)) ||
      FAILED(stream_->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position)) ||
      position.QuadPart > stat.cbSize.QuadPart || GlobalSize(block) < stat.cbSize.QuadPart) {
    past_end_ = position.QuadPart > stat.cbSize.QuadPart;
    GlobalUnlock(block);
    return;
  }
  locked_ = block;
  stream_size_ = opened_size_ = static_cast<std::size_t>(stat.cbSize.QuadPart);
  SetWindow(bytes, stream_size_, static_cast<std::size_t>(position.QuadPart));
  stream_at_ = at();
}

void MainStream::DropWindow() {
  if (locked_ != nullptr) GlobalUnlock(locked_);
  locked_ = nullptr;
  SetWindow(nullptr, 0, 0);
  stream_at_ = nullptr;
  stream_size_ = opened_size_ = 0;
  DropHeld();
  window_tried_ = false;
  past_end_ = false;
}

void MainStream::DropHeld() {
  if (held_from_ != nullptr) held_from_->Done(held_);
  held_from_ = nullptr;
  held_ = 0;
}

HRESULT MainStream::SyncPosition() {
  FlushHeld();
  const bool resized = locked_ != nullptr && stream_size_ != window_.size();
  if (resized) {
    ULARGE_INTEGER size{};
    size.QuadPart = window_.size();
    HRESULT hr = stream_->SetSize(size);
    if (FAILED(hr)) return hr;
    stream_size_ = window_.size();
  }
  if (at() != stream_at_) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(window_.position());
    HRESULT hr = stream_->Seek(position, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    stream_at_ = at();
  }
  if (resized) DropWindow();
  return S_OK;
}

bool MainStream::HoldTheWholeWay(PendingRecords* from, std::size_t n) {
  // Only memory that nobody else can see may hold records back.
  if (hosts_ || hosts_block_ || !stream_) return false;
  if (at() == nullptr && OwnBytes().data() == nullptr) return false;
  // Bytes from elsewhere go in after those held before.
  if (held_from_ != from) FlushHeld();
  const std::size_t room = stream_size_ - window_.position();
  if (n + held_ > room && !GrowStream(n + held_)) return false;
  held_from_ = from;
  held_ += n;
  window_.PushLimit(0);
  return true;
}

void MainStream::CopyHeld() {
  const std::span<const BYTE> pending = held_from_->pending();
  TSLV_INVARIANT(pending.size() == held_);
  const std::size_t at = window_.position();
  TSLV_INVARIANT(held_ <= stream_size_ - at);
  const std::size_t n = held_;
  std::memcpy(base_ + at, pending.data(), n);
  held_ = 0;
  held_from_->Done(n);
  // The data reaches past the records now, and reads in the window go on
  // to its end again.
  SetWindow(base_, std::max(window_.size(), at + n), at);
  MoveWindowOn(n);
}

bool MainStream::GrowStream(std::size_t n) {
  FlushHeld();
  const std::size_t at = window_.position();
  const std::size_t data_end = window_.size();
  const std::size_t stream_at = Offset(stream_at_);
  if (n > std::numeric_limits<std::size_t>::max() - at) return false;
  const std::size_t needed = at + n;
  // Room for as much again as this window has added, up to a bound: the
  // stream's block grows geometrically by itself, and the platform zeroes
  // the room it is given, which the records then fill while it is still in
  // the cache. A stream synced after each write is given little room.
  constexpr std::size_t kLeastHeadroom = 256;
  constexpr std::size_t kMostHeadroom = std::size_t{64} << 10;
  const std::size_t added = needed - std::min(needed, opened_size_);
  const std::size_t headroom = std::clamp(added, kLeastHeadroom, kMostHeadroom);
  std::size_t grown =
      needed <= std::numeric_limits<std::size_t>::max() - headroom ? needed + headroom : needed;
  // The block may move: the window lets go of it.
  GlobalUnlock(locked_);
  locked_ = nullptr;
  ULARGE_INTEGER size{};
  size.QuadPart = grown;
  HRESULT hr = stream_->SetSize(size);
  if (FAILED(hr) && grown != needed) {
    grown = needed;
    size.QuadPart = grown;
    hr = stream_->SetSize(size);
  }
  HGLOBAL block = nullptr;
  BYTE* const bytes = LockOwnBlock(&block);
  const std::size_t size_now = SUCCEEDED(hr) ? grown : stream_size_;
  if (bytes == nullptr || GlobalSize(block) < size_now) {
    if (bytes != nullptr) GlobalUnlock(block);
    // No window is left: the stream takes the data's size and the position.
    size.QuadPart = data_end;
    if (size_now != data_end) stream_->SetSize(size);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(at);
    stream_->Seek(position, STREAM_SEEK_SET, nullptr);
    DropWindow();
    return false;
  }
  locked_ = block;
  SetWindow(bytes, data_end, at);
  stream_at_ = bytes + stream_at;
  if (FAILED(hr)) return false;
  stream_size_ = grown;
  return true;
}

void MainStream::FollowStream(std::uint64_t moved) {
  if (at() == nullptr) return;
  if (moved <= window_.BytesUntilLimit()) {
    MoveWindowOn(static_cast<std::size_t>(moved));
    stream_at_ = at();
  } else {
    DropWindow();
  }
}

IStream* MainStream::SyncStream(HRESULT* hr) {
  *hr = SyncPosition();
  DropWindow();
  return stream_.get();
}

bool MainStream::PastOwnEnd() {
  if (hosts_ || !stream_) return false;
  OwnBytes();
  return past_end_;
}

HRESULT MainStream::ReadFromStream(void* buffer, ULONG n, VARIANT_BOOL* end, ULONG* delivered) {
  HRESULT hr = S_OK;
  bool past_end = false;
  // A host's stream has no window and nothing waiting: it is read at once.
  if (!hosts_) {
    FlushHeld();
    if ((at() != nullptr || OwnBytes().size() != 0) && InWindow(n)) {
      return Read(buffer, n, end, delivered);
    }
    hr = SyncPosition();
    past_end = SUCCEEDED(hr) && PastOwnEnd();
  }
  ULONG got = 0;
  if (SUCCEEDED(hr) && !past_end) hr = CheckedRead(stream_->Read(buffer, n, &got), n, &got);
  if (SUCCEEDED(hr)) {
    limit_ -= got;
    if (got < n) *end = VARIANT_TRUE;
  }
  FollowStream(got);
  if (delivered != nullptr) *delivered = got;
  return hr;
}

HRESULT MainStream::ReadAhead(void* buffer, ULONG n, ULONG* delivered) {
  HRESULT hr = hosts_ ? S_OK : SyncPosition();
  ULONG got = 0;
  if (SUCCEEDED(hr) && !PastOwnEnd()) hr = CheckedRead(stream_->Read(buffer, n, &got), n, &got);
  *delivered = got;
  FollowStream(got);
  return hr;
}

HRESULT MainStream::MoveBy(std::int64_t distance) {
  FlushHeld();
  if (at() != nullptr && distance >= -static_cast<std::int64_t>(window_.position()) &&
      distance <= static_cast<std::int64_t>(window_.BytesUntilLimit())) {
    MoveWindowTo(
        static_cast<std::size_t>(static_cast<std::int64_t>(window_.position()) + distance));
    return S_OK;
  }
  HRESULT hr = SyncPosition();
  if (FAILED(hr)) return hr;
  DropWindow();  // wherever the stream goes, or stays, the next read asks it
  LARGE_INTEGER move{};
  move.QuadPart = distance;
  return stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
}

HRESULT MainStream::Rewind() {
  FlushHeld();
  if (at() != nullptr) {
    MoveWindowTo(0);
    return S_OK;
  }
  DropWindow();
  return stream_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
}

HRESULT MainStream::Skip(ULONG n) {
  HRESULT hr = MoveBy(n);
  if (FAILED(hr)) return hr;
  limit_ -= n;
  return S_OK;
}

HRESULT MainStream::StepOverRestOfRecord() {
  if (!hosts_) {
    FlushHeld();
    if (at() != nullptr || OwnBytes().data() != nullptr) {
      const std::int64_t unread = Unread();
      if (unread >= 0) {
        // Forward lands at the end where the record reaches past it, as the
        // stream's own seeks would leave it.
        MoveWindowOn(static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(unread), window_.BytesUntilLimit())));
        return S_OK;
      }
      if (-unread <= static_cast<std::int64_t>(window_.position())) return MoveBy(unread);
    }
    HRESULT hr = SyncPosition();
    if (FAILED(hr)) return hr;
    DropWindow();
  }
  const std::int64_t unread = Unread();
  return unread > 0 ? StepForward(stream_.get(), static_cast<std::uint64_t>(unread))
                    : MoveInPieces(stream_.get(), unread);
}

}  // namespace tslv
