/*
 * Presents a stretch of one stream as a stream of its own. Read cuts each request to what is left
 * of the stretch, and ReadAt seeks the underlying stream and loops until the request is filled or
 * the data ends. The underlying position is set anew before every read, so other users may move it
 * between reads but not during one.
 */
#include "tools/inspect/area_stream.h"

#include <algorithm>
#include <new>

#include "tools/inspect/read_only_stream.h"

namespace tslv::inspect {
namespace {

class AreaStream final : public ReadOnlyStream {
 public:
  AreaStream(IStream* data, std::uint64_t start, std::uint64_t size)
      : data_(ComPtr<IStream>::share(data)), start_(std::min(start, kLastPosition)) {
    size_ = std::min(size, kLastPosition - start_);
    // Tests the argument, because size_ has already been cut to keep start_ + size_ within
    // kLastPosition.
    bounded_ = size != kToTheEnd;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    // Also keeps the subtraction below from wrapping when the position is past the end. With size_
    // 10 and position 8, a request for 5 becomes 2.
    if (position_ >= size_) return S_OK;
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(cb, size_ - position_));
    ULONG delivered = 0;
    const HRESULT hr = ReadAt(data_.get(), start_ + position_, pv, wanted, &delivered);
    if (FAILED(hr)) return hr;
    position_ += delivered;
    if (pcbRead != nullptr) *pcbRead = delivered;
    return S_OK;
  }

 private:
  // A bounded stretch knows its size; one to the end asks the stream under
  // it, which a stream of standard input can answer only at its end.
  HRESULT Size(std::uint64_t* size) override {
    if (bounded_) {
      *size = size_;
      return S_OK;
    }
    STATSTG stat{};
    const HRESULT hr = data_->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *size = stat.cbSize.QuadPart > start_ ? stat.cbSize.QuadPart - start_ : 0;
    return S_OK;
  }

  const ComPtr<IStream> data_;
  const std::uint64_t start_;
  std::uint64_t size_ = 0;
  bool bounded_ = true;
};

}  // namespace

ComPtr<IStream> MakeAreaStream(IStream* data, std::uint64_t start, std::uint64_t size) {
  return ComPtr<IStream>::adopt(new AreaStream(data, start, size));
}

HRESULT ReadAt(IStream* data, std::uint64_t offset, void* to, ULONG size, ULONG* delivered) {
  *delivered = 0;
  LARGE_INTEGER move;
  move.QuadPart = static_cast<LONGLONG>(std::min(offset, kLastPosition));
  HRESULT hr = data->Seek(move, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  auto* bytes = static_cast<BYTE*>(to);
  // A stream may deliver a large read in pieces.
  while (*delivered < size) {
    ULONG got = 0;
    hr = data->Read(bytes + *delivered, size - *delivered, &got);
    if (FAILED(hr)) return hr;
    // An empty read means the end; the caller learns of a short result only from *delivered.
    if (got == 0) break;
    *delivered += got;
  }
  return S_OK;
}

}  // namespace tslv::inspect
