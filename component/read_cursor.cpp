#include "component/read_cursor.h"

#include <algorithm>

namespace tslv {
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

void ReadCursor::OpenWindow() {
  window_tried_ = true;
  HGLOBAL block = nullptr;
  if (FAILED(GetHGlobalFromStream(stream_.get(), &block)) || block == nullptr) return;
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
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
  base_ = bytes;
  end_ = bytes + static_cast<std::size_t>(stat.cbSize.QuadPart);
  MoveWindowTo(bytes + static_cast<std::size_t>(position.QuadPart));
  stream_at_ = at_;
}

void ReadCursor::DropWindow() {
  if (locked_ != nullptr) GlobalUnlock(locked_);
  locked_ = nullptr;
  MoveWindowTo(nullptr);
  base_ = end_ = stream_at_ = nullptr;
  window_tried_ = false;
  past_end_ = false;
}

HRESULT ReadCursor::SyncPosition() {
  if (at_ == stream_at_) return S_OK;
  LARGE_INTEGER position{};
  position.QuadPart = at_ - base_;
  HRESULT hr = stream_->Seek(position, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) stream_at_ = at_;
  return hr;
}

void ReadCursor::FollowStream(std::uint64_t moved) {
  if (at_ == nullptr) return;
  if (moved <= static_cast<std::uint64_t>(end_ - at_)) {
    MoveWindowTo(at_ + moved);
    stream_at_ = at_;
  } else {
    DropWindow();
  }
}

IStream* ReadCursor::SyncStream(HRESULT* hr) {
  *hr = SyncPosition();
  DropWindow();
  return stream_.get();
}

bool ReadCursor::PastOwnEnd() {
  if (hosts_ || !stream_) return false;
  OwnBytes();
  return past_end_;
}

HRESULT ReadCursor::ReadFromStream(void* buffer, ULONG n, VARIANT_BOOL* end, ULONG* delivered) {
  if (at_ == nullptr && OwnBytes().size() != 0 && InWindow(n)) {
    return Read(buffer, n, end, delivered);
  }
  HRESULT hr = SyncPosition();
  ULONG got = 0;
  if (SUCCEEDED(hr) && !PastOwnEnd()) hr = stream_->Read(buffer, n, &got);
  if (FAILED(hr)) {
    got = 0;
  } else {
    Deliver(n, got, end);
  }
  FollowStream(got);
  if (delivered != nullptr) *delivered = got;
  return hr;
}

HRESULT ReadCursor::ReadAhead(void* buffer, ULONG n, ULONG* delivered) {
  HRESULT hr = SyncPosition();
  ULONG got = 0;
  if (SUCCEEDED(hr) && !PastOwnEnd()) hr = stream_->Read(buffer, n, &got);
  *delivered = FAILED(hr) ? 0 : std::min(got, n);  // never more than asked for
  FollowStream(FAILED(hr) ? 0 : got);
  return hr;
}

HRESULT ReadCursor::MoveBy(std::int64_t distance) {
  if (at_ != nullptr && distance >= base_ - at_ && distance <= end_ - at_) {
    MoveWindowTo(at_ + distance);
    return S_OK;
  }
  HRESULT hr = SyncPosition();
  if (FAILED(hr)) return hr;
  DropWindow();  // wherever the stream goes, or stays, the next read asks it
  LARGE_INTEGER move{};
  move.QuadPart = distance;
  return stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
}

HRESULT ReadCursor::Rewind() {
  if (at_ != nullptr) {
    MoveWindowTo(base_);
    return S_OK;
  }
  DropWindow();
  return stream_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
}

HRESULT ReadCursor::Skip(ULONG n) {
  HRESULT hr = MoveBy(n);
  if (FAILED(hr)) return hr;
  limit_ -= n;
  return S_OK;
}

HRESULT ReadCursor::StepOverRestOfRecord() {
  if (at_ != nullptr || OwnBytes().data() != nullptr) {
    const std::int64_t unread = Unread();
    if (unread >= 0) {
      // Forward lands at the end where the record reaches past it, as the
      // stream's own seeks would leave it.
      MoveWindowTo(at_ + std::min<std::uint64_t>(static_cast<std::uint64_t>(unread),
                                                 static_cast<std::uint64_t>(end_ - at_)));
      return S_OK;
    }
    if (-unread <= at_ - base_) return MoveBy(unread);
  }
  HRESULT hr = SyncPosition();
  if (FAILED(hr)) return hr;
  DropWindow();
  const std::int64_t unread = Unread();
  return unread > 0 ? StepForward(stream_.get(), static_cast<std::uint64_t>(unread))
                    : MoveInPieces(stream_.get(), unread);
}

}  // namespace tslv
