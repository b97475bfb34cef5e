#include "tools/inspect/area_stream.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tslv::inspect {
namespace {

constexpr std::uint64_t kLastPosition = std::numeric_limits<LONGLONG>::max();

class AreaStream final : public IStream {
 public:
  AreaStream(IStream* data, std::uint64_t start, std::uint64_t size)
      : data_(data), start_(std::min(start, kLastPosition)) {
    data_->AddRef();
    size_ = std::min(size, kLastPosition - start_);
    bounded_ = size != kToTheEnd;
  }
  AreaStream(const AreaStream&) = delete;
  AreaStream& operator=(const AreaStream&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppvObject = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    if (position_ >= size_) return S_OK;
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(cb, size_ - position_));
    ULONG delivered = 0;
    const HRESULT hr = ReadAt(data_, start_ + position_, pv, wanted, &delivered);
    if (FAILED(hr)) return hr;
    position_ += delivered;
    if (pcbRead != nullptr) *pcbRead = delivered;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override {
    std::uint64_t base = 0;
    if (dwOrigin == STREAM_SEEK_CUR) {
      base = position_;
    } else if (dwOrigin == STREAM_SEEK_END) {
      const HRESULT hr = Size(&base);
      if (FAILED(hr)) return hr;
    } else if (dwOrigin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG move = dlibMove.QuadPart;
    std::uint64_t target = 0;
    if (move < 0) {
      const std::uint64_t back = 0 - static_cast<std::uint64_t>(move);
      if (back > base) return STG_E_SEEKERROR;
      target = base - back;
    } else {
      if (static_cast<std::uint64_t>(move) > kLastPosition - std::min(base, kLastPosition)) {
        return STG_E_SEEKERROR;
      }
      target = base + static_cast<std::uint64_t>(move);
    }
    position_ = target;
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = target;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD) override {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    std::uint64_t size = 0;
    const HRESULT hr = Size(&size);
    if (FAILED(hr)) return hr;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm != nullptr) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~AreaStream() { data_->Release(); }

  // A bounded stretch knows its size; one to the end asks the stream under
  // it, which a stream of standard input can answer only at its end.
  HRESULT Size(std::uint64_t* size) {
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

  std::atomic<ULONG> references_{1};
  IStream* const data_;
  const std::uint64_t start_;
  std::uint64_t size_ = 0;
  bool bounded_ = true;
  std::uint64_t position_ = 0;
};

}  // namespace

ComPtr<IStream> MakeAreaStream(IStream* data, std::uint64_t start, std::uint64_t size) {
  return ComPtr<IStream>(new AreaStream(data, start, size));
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
    if (got == 0) break;
    *delivered += got;
  }
  return S_OK;
}

}  // namespace tslv::inspect
