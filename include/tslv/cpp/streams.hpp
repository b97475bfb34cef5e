// The two stream objects the layer hands the component: a read-only stream
// over bytes the host keeps, and a sink that takes a string's text.
#ifndef TSLV_CPP_STREAMS_HPP_
#define TSLV_CPP_STREAMS_HPP_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <tslv/tslv.h>

namespace tslv::detail {

inline bool IsStreamInterface(REFIID riid, bool seekable) {
  return IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) ||
         (seekable && IsEqualGUID(riid, IID_IStream));
}

// Reads the bytes where they are; they must outlive the stream. It behaves
// as a memory stream does at and past its end: a Seek there succeeds and a
// Read there delivers nothing.
class MemoryInput final : public IStream {
 public:
  // Loads read one value at a time: copies of the fixed widths go inline.
  static void CopySmall(void* to, const std::uint8_t* from, std::size_t count) noexcept {
    switch (count) {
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
        std::memcpy(to, from, count);
    }
  }

  // A new stream holding one reference for the caller.
  static IStream* Create(const std::uint8_t* bytes, std::size_t size) {
    return new MemoryInput(bytes, size);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (!IsStreamInterface(riid, true)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG count = 0;
    if (position_ < size_)
      count = static_cast<ULONG>(std::min<std::uint64_t>(cb, size_ - position_));
    if (count != 0) {
      if (pv == nullptr) return STG_E_INVALIDPOINTER;
      CopySmall(pv, bytes_ + position_, count);
      position_ += count;
    }
    if (pcbRead != nullptr) *pcbRead = count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    return STG_E_INVALIDFUNCTION;  // the bytes are the host's, to read only
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* new_position) override {
    std::uint64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET:
        break;
      case STREAM_SEEK_CUR:
        base = position_;
        break;
      case STREAM_SEEK_END:
        base = size_;
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    const std::int64_t by = move.QuadPart;
    const std::uint64_t magnitude = by < 0 ? 0 - static_cast<std::uint64_t>(by) : by;
    if (by < 0 && magnitude > base) return STG_E_SEEKERROR;
    if (by >= 0 && magnitude > ~std::uint64_t{0} - base) return STG_E_SEEKERROR;
    position_ = by < 0 ? base - magnitude : base + magnitude;
    if (new_position != nullptr) new_position->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    std::uint64_t left =
        position_ < size_ ? std::min<std::uint64_t>(cb.QuadPart, size_ - position_) : 0;
    std::uint64_t read = 0;
    std::uint64_t written = 0;
    HRESULT hr = S_OK;
    while (left > 0) {
      const auto piece = static_cast<ULONG>(std::min<std::uint64_t>(left, 1u << 30));
      ULONG put = 0;
      hr = target->Write(bytes_ + position_, piece, &put);
      position_ += piece;
      read += piece;
      written += put;
      left -= piece;
      if (FAILED(hr) || put < piece) break;
    }
    if (pcbRead != nullptr) pcbRead->QuadPart = read;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }

 private:
  MemoryInput(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  ~MemoryInput() = default;

  const std::uint8_t* bytes_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::atomic<ULONG> references_{1};
};

// Takes the text a string load writes, UTF-16 units and one NUL unit in a
// single Write, into the string it is pointed at. It lives as long as its
// owner and counts no references.
class TextSink final : public ISequentialStream {
 public:
  void Target(std::u16string* text) noexcept { text_ = text; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (!IsStreamInterface(riid, false)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<ISequentialStream*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (text_ == nullptr || (pv == nullptr && cb != 0)) return STG_E_INVALIDPOINTER;
    std::size_t units = cb / sizeof(char16_t);
    if (units > 0) --units;  // the NUL unit that ends the text
    try {
      text_->resize(units);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (units != 0) std::memcpy(text_->data(), pv, units * sizeof(char16_t));
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
  }

 private:
  std::u16string* text_ = nullptr;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP_STREAMS_HPP_
