// The two stream objects the layer hands the component: a read-only stream
// over bytes the host keeps, and a sink that takes a string's text.
#ifndef TSLV_CPP_DETAIL_COM_STREAMS_HPP_
#define TSLV_CPP_DETAIL_COM_STREAMS_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

namespace tslv::detail {

// Reads the bytes where they are; they must outlive the stream. It behaves
// as a memory stream does at and past its end: a Seek there succeeds and a
// Read there delivers nothing. Changes are refused: the bytes are the
// host's, to read only.
class MemoryInput final : public StreamBase<StreamLifetime::kReferences> {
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
    if (!SeekTarget(base, move.QuadPart, ~std::uint64_t{0}, &position_)) return STG_E_SEEKERROR;
    if (new_position != nullptr) new_position->QuadPart = position_;
    return S_OK;
  }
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
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    StatOfSize(stat, size_);
    return S_OK;
  }

 private:
  MemoryInput(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  ~MemoryInput() override = default;

  const std::uint8_t* bytes_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// Takes the text a string load writes, UTF-16 units and one NUL unit in a
// single Write, into the string it is pointed at. It lives as long as its
// owner and counts no references.
class TextSink final : public SequentialStreamBase<StreamLifetime::kOwner> {
 public:
  void Target(std::u16string* text) noexcept { text_ = text; }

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

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_COM_STREAMS_HPP_
