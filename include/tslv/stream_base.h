// Bases for a stream object: QueryInterface, the reference count its owner
// wants, and for each call the stream does not carry out the answer the
// system's own streams give, so that a stream writes only what it really
// does. Header-only, over the system declarations alone, so that the
// platform layer, the C++ layer and every program over them can build on it.
#ifndef TSLV_STREAM_BASE_H_
#define TSLV_STREAM_BASE_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>

#include <tslv/system.h>

namespace tslv {

// Who ends a stream's life, and so what its reference count does.
enum class StreamLifetime {
  // Its references: it is made with new holding one for its maker, and the
  // last Release deletes it. The count is atomic: the stream may be shared
  // across threads.
  kReferences,
  // Its owner (a test's stack frame, a member), which can check with refs()
  // that the calls made on it balance: the count starts at 0, and nothing
  // is deleted at any count.
  kOwnerCounts,
  // Its owner, without a count: AddRef and Release answer 1.
  kOwner,
};

// What a stream answers for the calls it does not carry out, as one of the
// system's own streams does.
enum class StreamAnswers {
  // A memory stream's: Revert has nothing to undo (S_OK), and a region
  // lock or a change the stream refuses is STG_E_INVALIDFUNCTION.
  kMemory,
  // A file stream's: Revert and region locks are E_NOTIMPL, and a change
  // the stream refuses is STG_E_ACCESSDENIED, given before anything is
  // touched.
  kFile,
};

namespace detail {

// The IUnknown of a stream that is an `Interface`.
template <typename Interface, StreamLifetime lifetime>
class StreamUnknown : public Interface {
 public:
  StreamUnknown(const StreamUnknown&) = delete;
  StreamUnknown& operator=(const StreamUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) ||
        (kSeekable && IsEqualGUID(riid, IID_IStream))) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    if constexpr (lifetime == StreamLifetime::kOwner) {
      return 1;
    } else {
      return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
  }

  ULONG STDMETHODCALLTYPE Release() override {
    if constexpr (lifetime == StreamLifetime::kOwner) {
      return 1;
    } else {
      const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if constexpr (lifetime == StreamLifetime::kReferences) {
        if (left == 0) delete this;
      }
      return left;
    }
  }

  // The references taken and not given back; below 0 where more went back.
  LONG refs() const requires(lifetime == StreamLifetime::kOwnerCounts) {
    return static_cast<LONG>(references_.load(std::memory_order_relaxed));
  }

 protected:
  StreamUnknown() = default;
  virtual ~StreamUnknown() = default;

 private:
  static constexpr bool kSeekable = std::is_base_of_v<IStream, Interface>;

  std::atomic<ULONG> references_{lifetime == StreamLifetime::kReferences ? 1u : 0u};
};

}  // namespace detail

// A sequential stream: a source or a sink. Whichever of Read and Write it
// does not write is E_NOTIMPL, moving nothing.
template <StreamLifetime lifetime>
class SequentialStreamBase : public detail::StreamUnknown<ISequentialStream, lifetime> {
 public:
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    return E_NOTIMPL;
  }
};

// A seekable stream. It writes Read, Seek and Stat itself, and whichever of
// the rest it carries out; a read-only one needs no more than those three.
template <StreamLifetime lifetime, StreamAnswers answers = StreamAnswers::kMemory>
class StreamBase : public detail::StreamUnknown<IStream, lifetime> {
 public:
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (answers == StreamAnswers::kMemory && pcbWritten != nullptr) *pcbWritten = 0;
    return kRefusedChange;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return kRefusedChange; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    return E_NOTIMPL;
  }
  // Every write has reached the stream when it returns.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override {
    return answers == StreamAnswers::kFile ? E_NOTIMPL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return kNoRegionLocks;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return kNoRegionLocks;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm != nullptr) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 protected:
  // What Stat reports of a stream that has a size and nothing more.
  static void StatOfSize(STATSTG* stat, std::uint64_t size) {
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
  }

  // The position `move` bytes from `base`, if it lies from 0 to `last`.
  static bool SeekTarget(std::uint64_t base, LONGLONG move, std::uint64_t last,
                         std::uint64_t* target) {
    if (move < 0) {
      const std::uint64_t back = 0 - static_cast<std::uint64_t>(move);
      if (back > base) return false;
      *target = base - back;
      return true;
    }
    const auto forward = static_cast<std::uint64_t>(move);
    if (forward > last - std::min(base, last)) return false;
    *target = base + forward;
    return true;
  }

 private:
  static constexpr HRESULT kRefusedChange =
      answers == StreamAnswers::kFile ? STG_E_ACCESSDENIED : STG_E_INVALIDFUNCTION;
  static constexpr HRESULT kNoRegionLocks =
      answers == StreamAnswers::kFile ? E_NOTIMPL : STG_E_INVALIDFUNCTION;
};

}  // namespace tslv

#endif  // TSLV_STREAM_BASE_H_
