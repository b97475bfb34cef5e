// A stream's bytes and position, kept the way a memory stream or a host's
// own stream keeps them, with the faults a host's stream can be told to
// have. The same code stands behind the host's stream of the calls target
// (what the component really calls) and behind every stream the models
// read and write (what it should have called), so that the two can be
// compared byte for byte after each call.
//
// A stream that cannot grow is the platform's memory stream over a block it
// does not own: it is never resized, so a Write that does not fit takes what
// fits and fails with STG_E_MEDIUMFULL.
#ifndef TSLV_FUZZ_STREAM_MODEL_H_
#define TSLV_FUZZ_STREAM_MODEL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

#include "fuzz/wire_model.h"

namespace tslv::fuzz {

enum class Fault : std::uint8_t {
  kNone,
  kShort,       // moves fewer bytes than asked for, with S_OK
  kShortFalse,  // the same, with S_FALSE
  kFalse,       // does the whole work and says S_FALSE
  kFail,        // fails, a Read having put some bytes into the buffer, a Write taken some
  kBroken,      // does the whole work and reports a byte more than asked for
};
constexpr int kFaultKinds = 5;  // the kinds after kNone

// What a host's stream answers when it fails.
constexpr HRESULT kRefused = STG_E_ACCESSDENIED;

// One fault, waiting for the n-th Read, or the n-th Write, from now.
struct FaultPlan {
  bool on_write = false;
  int countdown = 0;  // 0 when none waits
  Fault fault = Fault::kNone;
  std::uint8_t amount = 0;  // how many bytes a short or failing call moves

  Fault Next(bool write) {
    if (countdown == 0 || write != on_write) return Fault::kNone;
    return --countdown == 0 ? fault : Fault::kNone;
  }
};

enum class Growth { kGrows, kFixedSize };

class StreamBytes {
 public:
  StreamBytes(Bytes bytes, Growth growth) : bytes_(std::move(bytes)), growth_(growth) {}

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }
  std::uint64_t size() const { return bytes_.size(); }
  std::uint64_t position() const { return position_; }
  void set_position(std::uint64_t position) { position_ = position; }
  FaultPlan& plan() { return plan_; }
  const FaultPlan& plan() const { return plan_; }

  // `*filled` gets the bytes put into the buffer, whatever is reported.
  HRESULT Read(void* buffer, ULONG n, ULONG* reported, std::size_t* filled = nullptr) {
    *reported = 0;
    const Fault fault = plan_.Next(false);
    const std::size_t available =
        position_ < size()
            ? static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - position_))
            : 0;
    std::size_t count = available;
    if (fault == Fault::kFail) {
      // Some bytes of no meaning in the buffer, and no move.
      count = std::min<std::size_t>(plan_.amount % (std::uint64_t{n} + 1), n);
      for (std::size_t i = 0; i < count; ++i) static_cast<BYTE*>(buffer)[i] = 0xD0 + (i & 0x0F);
      if (filled != nullptr) *filled = count;
      return kRefused;
    }
    if (fault == Fault::kShort || fault == Fault::kShortFalse) {
      count = std::min<std::size_t>(available, n == 0 ? 0 : plan_.amount % n);
    }
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (filled != nullptr) *filled = count;
    *reported = static_cast<ULONG>(fault == Fault::kBroken ? std::uint64_t{n} + 1 : count);
    return fault == Fault::kShortFalse || fault == Fault::kFalse ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* buffer, ULONG n, ULONG* reported) {
    *reported = 0;
    const Fault fault = plan_.Next(true);
    std::size_t count = n;
    HRESULT result = fault == Fault::kFail                                   ? kRefused
                     : fault == Fault::kShortFalse || fault == Fault::kFalse ? S_FALSE
                                                                             : S_OK;
    if (fault == Fault::kShort || fault == Fault::kShortFalse)
      count = n == 0 ? 0 : plan_.amount % n;
    if (fault == Fault::kFail)
      count = std::min<std::size_t>(plan_.amount % (std::uint64_t{n} + 1), n);
    if (growth_ == Growth::kFixedSize) {
      const std::uint64_t room = position_ < size() ? size() - position_ : 0;
      if (count > room) {
        count = static_cast<std::size_t>(room);
        result = STG_E_MEDIUMFULL;
      }
    } else if (position_ + count > size()) {
      bytes_.resize(static_cast<std::size_t>(position_ + count));  // a gap reads as zeros
    }
    if (count != 0) std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    *reported = static_cast<ULONG>(fault == Fault::kBroken ? std::uint64_t{n} + 1 : count);
    return result;
  }

  // Relative to the start or to the position; a target before the start is
  // refused and moves nothing.
  HRESULT Seek(std::int64_t move, bool from_start) {
    const std::int64_t base = from_start ? 0 : static_cast<std::int64_t>(position_);
    if (move < -base) return STG_E_SEEKERROR;
    position_ = static_cast<std::uint64_t>(base + move);
    return S_OK;
  }

 private:
  Bytes bytes_;
  std::uint64_t position_ = 0;
  Growth growth_;
  FaultPlan plan_;
};

// The test owns it; the count of references shows the component's balance.
class HostStream final : public StreamBase<StreamLifetime::kOwnerCounts> {
 public:
  explicit HostStream(Bytes bytes = {}) : stream_(std::move(bytes), Growth::kGrows) {}

  StreamBytes& stream() { return stream_; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG reported = 0;
    const HRESULT hr = stream_.Read(pv, cb, &reported);
    if (pcbRead != nullptr) *pcbRead = reported;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    ULONG reported = 0;
    const HRESULT hr = stream_.Write(pv, cb, &reported);
    if (pcbWritten != nullptr) *pcbWritten = reported;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    HRESULT hr = STG_E_INVALIDFUNCTION;
    if (origin == STREAM_SEEK_SET || origin == STREAM_SEEK_CUR) {
      hr = stream_.Seek(move.QuadPart, origin == STREAM_SEEK_SET);
    } else if (origin == STREAM_SEEK_END) {
      stream_.set_position(stream_.size());
      hr = stream_.Seek(move.QuadPart, false);
    }
    if (SUCCEEDED(hr) && pos != nullptr) pos->QuadPart = stream_.position();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    stream_.bytes().resize(static_cast<std::size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    const std::uint64_t left =
        stream_.position() < stream_.size() ? stream_.size() - stream_.position() : 0;
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(cb.QuadPart, left)));
    ULONG got = 0;
    HRESULT hr = Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got);
    ULONG put = 0;
    if (SUCCEEDED(hr)) hr = to->Write(chunk.data(), std::min<ULONG>(got, chunk.size()), &put);
    if (pcbRead != nullptr) pcbRead->QuadPart = got;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = put;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    StatOfSize(stat, stream_.size());
    return S_OK;
  }

 private:
  StreamBytes stream_;
};

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_STREAM_MODEL_H_
