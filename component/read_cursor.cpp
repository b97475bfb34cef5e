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

HRESULT ReadCursor::ReadBlock(void* buffer, ULONG n, VARIANT_BOOL* end) {
  ULONG got = 0;
  HRESULT hr = stream_->Read(buffer, n, &got);
  if (hr != S_OK) return hr;
  Deliver(n, got, end);
  return S_OK;
}

HRESULT ReadCursor::ReadAhead(void* buffer, ULONG n, ULONG* delivered) {
  ULONG got = 0;
  HRESULT hr = stream_->Read(buffer, n, &got);
  *delivered = FAILED(hr) ? 0 : std::min(got, n);  // never more than asked for
  return hr;
}

HRESULT ReadCursor::MoveBy(std::int64_t distance) {
  LARGE_INTEGER move{};
  move.QuadPart = distance;
  return stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
}

HRESULT ReadCursor::Skip(ULONG n) {
  HRESULT hr = MoveBy(n);
  if (FAILED(hr)) return hr;
  unread_ -= n;
  return S_OK;
}

HRESULT ReadCursor::StepOverRestOfRecord() {
  return unread_ > 0 ? StepForward(stream_.get(), static_cast<std::uint64_t>(unread_))
                     : MoveInPieces(stream_.get(), unread_);
}

}  // namespace tslv
