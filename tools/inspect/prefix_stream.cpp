/*
 * Limits another stream to its first bytes by cutting each read at end_ and reporting a size no
 * larger than that. Seek and Stat come from ReadOnlyStream, which asks Size here and shares
 * position_ with Read. The position is counted from the start of the underlying data, so offsets
 * need no conversion.
 */
#include "tools/inspect/prefix_stream.h"

#include <algorithm>

#include "tools/inspect/area_stream.h"
#include "tools/inspect/read_only_stream.h"

namespace tslv::inspect {
namespace {

class PrefixStream final : public ReadOnlyStream {
 public:
  PrefixStream(IStream* data, std::uint64_t end)
      : data_(ComPtr<IStream>::share(data)), end_(std::min(end, kLastPosition)) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    // A position at or past the end is no error: the read succeeds with 0 bytes.
    if (position_ >= end_) return S_OK;
    // With end_ 100 and position_ 90, a request for 64 bytes becomes one for 10.
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(cb, end_ - position_));
    ULONG delivered = 0;
    const HRESULT hr = ReadAt(data_.get(), position_, pv, wanted, &delivered);
    if (FAILED(hr)) return hr;
    position_ += delivered;
    if (pcbRead != nullptr) *pcbRead = delivered;
    return S_OK;
  }

 private:
  // The data's last byte before the end answers first, so that a pipe
  // need not be read to its end to learn that it is longer.
  HRESULT Size(std::uint64_t* size) override {
    *size = 0;
    // Without this, end_ - 1 would wrap around.
    if (end_ == 0) return S_OK;
    BYTE last = 0;
    ULONG got = 0;
    HRESULT hr = ReadAt(data_.get(), end_ - 1, &last, 1, &got);
    if (FAILED(hr)) return hr;
    if (got == 1) {
      *size = end_;
      return S_OK;
    }
    // Nothing stands at end_ - 1, so the data is shorter and its own size counts: with end_ 100
    // and 40 bytes of data, the result is 40.
    STATSTG stat{};
    hr = data_->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *size = std::min<std::uint64_t>(stat.cbSize.QuadPart, end_);
    return S_OK;
  }

  const ComPtr<IStream> data_;
  const std::uint64_t end_;
};

}  // namespace

ComPtr<IStream> MakePrefixStream(IStream* data, std::uint64_t end) {
  return ComPtr<IStream>::adopt(new PrefixStream(data, end));
}

}  // namespace tslv::inspect
