// The writer through the component, behind a tslv::Writer of an IStream or
// over an instance: each call one of the component's saves.
#ifndef TSLV_CPP_DETAIL_COM_WRITE_HPP_
#define TSLV_CPP_DETAIL_COM_WRITE_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>
#include <tslv/cpp/detail/write_state.hpp>
#include <tslv/cpp/error.hpp>

namespace tslv::detail {

// Forwards each write to a save call of an ISTSLV3 instance and gives its HRESULT back as the
// result. The constructor begins the writing, into the instance's own memory where no stream is
// given, else into the stream from its present position. Records are then opened by Start and
// closed by End around the saves. Take copies out the bytes the instance holds, while Close
// commits a stream and lets it go.
class ComWriteBackend final : public WriteBackend {
 public:
  // Writes into the instance's memory, or into `stream` from where it stands.
  ComWriteBackend(ComPtr<ISTSLV3> tslv, ComPtr<IStream> stream)
      : stream_(std::move(stream)), tslv_(std::move(tslv)) {
    if (!tslv_) throw Error(Fault::misuse, "a writer needs an instance");
    HRESULT hr;
    if (!stream_) {
      hr = tslv_->initWrite();
    } else {
      // The component writes at the stream's position, which init sets to 0.
      ULARGE_INTEGER at{};
      LARGE_INTEGER here{};
      // Seeking by 0 from the current position moves nothing and only reports where the stream
      // stands; it has to come before init, which loses that position.
      hr = stream_->Seek(here, STREAM_SEEK_CUR, &at);
      if (SUCCEEDED(hr)) hr = tslv_->init(stream_.get());
      // For a stream that stood at 12, init leaves it at 0 and this seek puts it back to 12; one
      // that stood at 0 needs no second seek.
      if (SUCCEEDED(hr) && at.QuadPart != 0) {
        here.QuadPart = static_cast<LONGLONG>(at.QuadPart);
        hr = stream_->Seek(here, STREAM_SEEK_SET, nullptr);
      }
    }
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the writer could not begin");
  }

  bool keeps_bytes() const noexcept override { return !stream_; }
  std::int32_t Start(std::uint16_t type, std::uint16_t schema) override {
    return tslv_->startRecord(type, schema);
  }
  std::int32_t End() override { return tslv_->endRecord(); }
  std::int32_t Fixed(FixedKind kind, const void* value) override {
    switch (kind) {
      case FixedKind::u8:
        return tslv_->saveByte(*static_cast<const std::uint8_t*>(value));
      case FixedKind::i8:
        return tslv_->saveSChar(static_cast<CHAR>(*static_cast<const std::int8_t*>(value)));
      case FixedKind::i16:
        return tslv_->saveShort(*static_cast<const std::int16_t*>(value));
      case FixedKind::u16:
        return tslv_->saveUShort(*static_cast<const std::uint16_t*>(value));
      case FixedKind::i32:
        return tslv_->saveLong(*static_cast<const std::int32_t*>(value));
      case FixedKind::u32:
        return tslv_->saveULong(*static_cast<const std::uint32_t*>(value));
      case FixedKind::f64:
        return tslv_->saveDouble(*static_cast<const double*>(value));
    }
    // Reached only by a kind that none of the cases names.
    return E_INVALIDARG;
  }
  std::int32_t Compact16(std::uint16_t value) override {
    return tslv_->save16_8(static_cast<SHORT>(value));
  }
  std::int32_t Compact32(std::uint32_t value) override {
    return tslv_->save32_16(static_cast<LONG>(value));
  }
  std::int32_t Twips(const std::int32_t* t, std::size_t count) override {
    // A count other than 1 or 2 is taken as a rectangle, so t must then hold four values.
    if (count == 1) return tslv_->saveTwip(t[0]);
    if (count == 2) return tslv_->saveTwipPoint(t[0], t[1]);
    // Wire order left, top, right, bottom; the save takes top, bottom, left, right.
    return tslv_->saveTwipRect(t[1], t[3], t[0], t[2]);
  }
  std::int32_t Block(const std::uint8_t* bytes, std::size_t size) override {
    return tslv_->saveBlock(const_cast<BYTE*>(bytes), static_cast<ULONG>(size));
  }
  std::int32_t Take(std::vector<std::uint8_t>* bytes) override {
    BYTE* buffer = nullptr;
    ULONG size = 0;
    const HRESULT hr = tslv_->getWriteBuf(&buffer, &size);
    try {
      // The copy can throw when memory runs out, so the component's buffer is freed on that path
      // as well as on the normal one.
      if (SUCCEEDED(hr)) bytes->assign(buffer, buffer + size);
    } catch (...) {
      CoTaskMemFree(buffer);
      throw;
    }
    CoTaskMemFree(buffer);
    return hr;
  }
  std::int32_t Close() override {
    if (!stream_) return S_OK;
    const HRESULT hr = stream_->Commit(0);
    // A failed commit leaves the stream held, so that Close can be called again; after a success
    // stream_ is empty and a further call returns S_OK at once.
    if (FAILED(hr)) return hr;
    tslv_->close();
    stream_.reset();
    return S_OK;
  }

 private:
  ComPtr<IStream> stream_;  // the host's stream; none for memory
  ComPtr<ISTSLV3> tslv_;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_COM_WRITE_HPP_
