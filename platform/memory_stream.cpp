// A seekable stream over a global memory block.
//
// The stream and its clones share one StreamBlock: the block's handle, its
// address (locked once for the block's life with the stream), the logical
// size and the capacity. Each stream keeps its own position. Reads and writes
// that fit are a bounds check and a memcpy.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <tslv/platform/memory.h>
#include <tslv/stream_base.h>

#include "platform/test_seams.h"

namespace {

// Asked of a stream only by GetHGlobalFromStream and CopyTo, to recognise a
// stream of this file; no other code knows it.
constexpr IID kMemoryStreamIdentity = {
    0x6B1E0C52, 0x3F7A, 0x4C1D, {0x9A, 0x40, 0x5E, 0x21, 0xB8, 0x77, 0x0D, 0x93}};

constexpr std::size_t kMinimumCapacity = 64;

// Most reads are of one value and most writes of a small record: a few
// bytes, for which a call to memcpy costs more than the copy. Short copies
// go in two moves that may overlap each other (never the other buffer).
// Whole-width moves also let the reader load a value straight back without
// a store-forwarding stall.
inline void CopyBytes(void* to, const BYTE* from, std::size_t count) {
  auto* out = static_cast<BYTE*>(to);
  if (count > 32) {
    std::memcpy(out, from, count);
  } else if (count >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + count - 4, from + count - 4, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
  }
}

class StreamBlock {
 public:
  // Takes the block, locked; `owned` says whether it is the stream's to grow
  // and free.
  StreamBlock(HGLOBAL handle, bool owned, std::size_t size)
      : handle_(handle),
        bytes_(static_cast<BYTE*>(GlobalLock(handle))),
        size_(size),
        capacity_(size),
        owned_(owned) {}

  StreamBlock(const StreamBlock&) = delete;
  StreamBlock& operator=(const StreamBlock&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  HGLOBAL handle() const { return handle_; }
  BYTE* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Makes room for `needed` bytes. A block that is not the stream's own is
  // never resized: its owner may hold its address or, for a fixed block,
  // its handle, which a move would leave dangling.
  bool Reserve(std::size_t needed) {
    if (needed <= capacity_) return true;
    if (!owned_) return false;
    std::size_t capacity = std::max(needed, kMinimumCapacity);
    if (capacity_ <= std::numeric_limits<std::size_t>::max() / 2) {
      capacity = std::max(capacity, capacity_ * 2);
    }
    GlobalUnlock(handle_);
    HGLOBAL grown = GlobalReAlloc(handle_, capacity, GMEM_MOVEABLE);
    if (grown == nullptr && capacity > needed) {
      capacity = needed;  // no room for the doubling: try for what is needed
      grown = GlobalReAlloc(handle_, capacity, GMEM_MOVEABLE);
    }
    if (grown == nullptr) {
      GlobalLock(handle_);
      return false;
    }
    handle_ = grown;
    bytes_ = static_cast<BYTE*>(GlobalLock(handle_));
    capacity_ = capacity;
    return true;
  }

  // Sets the logical size; bytes that come into it are zeroed, so that no
  // stale contents from an earlier, larger size reappear.
  void Resize(std::size_t size) {
    if (size > size_) std::memset(bytes_ + size_, 0, size - size_);
    size_ = size;
  }

  // Moves the end to `end` if that lies beyond it, over bytes just written.
  void ExtendTo(std::size_t end) { size_ = std::max(size_, end); }

 private:
  ~StreamBlock() {
    GlobalUnlock(handle_);
    if (owned_) GlobalFree(handle_);
  }

  std::atomic<ULONG> references_{1};
  HGLOBAL handle_;
  BYTE* bytes_;
  std::size_t size_;
  std::size_t capacity_;
  const bool owned_;
};

class MemoryStream final : public tslv::StreamBase<tslv::StreamLifetime::kReferences> {
 public:
  // Takes over one reference to `block`.
  MemoryStream(StreamBlock* block, ULONGLONG position) : block_(block), position_(position) {}

  HGLOBAL handle() const { return block_->handle(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject != nullptr && riid == kMemoryStreamIdentity) {
      *ppvObject = this;
      AddRef();
      return S_OK;
    }
    return StreamBase::QueryInterface(riid, ppvObject);
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    const std::size_t size = block_->size();
    if (position_ >= size) return S_OK;
    const auto count = static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_));
    CopyBytes(pv, block_->bytes() + position_, count);
    position_ += count;
    if (pcbRead != nullptr) *pcbRead = count;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    ULONG count = cb;
    HRESULT result = S_OK;
    if (position_ > std::numeric_limits<std::size_t>::max() - cb ||
        !block_->Reserve(position_ + cb)) {
      // A block that cannot grow takes what still fits in it.
      const std::size_t capacity = block_->capacity();
      count = position_ < capacity
                  ? static_cast<ULONG>(std::min<ULONGLONG>(cb, capacity - position_))
                  : 0;
      result = STG_E_MEDIUMFULL;
      if (count == 0) return result;
    }
    if (position_ > block_->size()) block_->Resize(position_);
    CopyBytes(block_->bytes() + position_, static_cast<const BYTE*>(pv), count);
    position_ += count;
    block_->ExtendTo(position_);
    if (pcbWritten != nullptr) *pcbWritten = count;
    return result;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override {
    ULONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        break;
      case STREAM_SEEK_CUR:
        base = position_;
        break;
      case STREAM_SEEK_END:
        base = block_->size();
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    ULONGLONG target = 0;
    if (!SeekTarget(base, dlibMove.QuadPart, std::numeric_limits<ULONGLONG>::max(), &target)) {
      return STG_E_SEEKERROR;
    }
    position_ = target;
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = target;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > std::numeric_limits<std::size_t>::max()) return STG_E_MEDIUMFULL;
    const auto size = static_cast<std::size_t>(libNewSize.QuadPart);
    if (!block_->Reserve(size)) return STG_E_MEDIUMFULL;
    block_->Resize(size);
    return S_OK;
  }

  // The bytes are read (moving this stream's position past them) before they
  // are written, so a copy onto this stream or a clone appends a duplicate at
  // the position after the read.
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (pstm == nullptr) return STG_E_INVALIDPOINTER;
    const std::size_t size = block_->size();
    ULONGLONG remaining = position_ < size ? std::min<ULONGLONG>(cb.QuadPart, size - position_) : 0;
    const bool same_block = SharesBlockWith(pstm);
    ULONGLONG read = 0;
    ULONGLONG written = 0;
    HRESULT result = S_OK;
    while (remaining > 0 && SUCCEEDED(result)) {
      const auto count =
          static_cast<ULONG>(std::min<ULONGLONG>(remaining, std::numeric_limits<ULONG>::max()));
      const BYTE* source = block_->bytes() + position_;
      // Writing into the same block may move it, so such bytes travel
      // through a copy of their own.
      std::vector<BYTE> copy;
      if (same_block) {
        try {
          copy.assign(source, source + count);
        } catch (const std::bad_alloc&) {
          result = STG_E_INSUFFICIENTMEMORY;
          break;
        }
        source = copy.data();
      }
      position_ += count;
      read += count;
      remaining -= count;
      ULONG accepted = 0;
      result = pstm->Write(source, count, &accepted);
      written += accepted;
      if (SUCCEEDED(result) && accepted < count) break;
    }
    if (pcbRead != nullptr) pcbRead->QuadPart = read;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
    return result;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    if (grfStatFlag != STATFLAG_DEFAULT && grfStatFlag != STATFLAG_NONAME) {
      return STG_E_INVALIDFLAG;
    }
    // A memory stream has no name, so both flags give none.
    StatOfSize(pstatstg, block_->size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    block_->AddRef();
    auto* clone = new (std::nothrow) MemoryStream(block_, position_);
    if (clone == nullptr) {
      block_->Release();
      return E_OUTOFMEMORY;
    }
    *ppstm = clone;
    return S_OK;
  }

 private:
  ~MemoryStream() override { block_->Release(); }

  bool SharesBlockWith(IStream* other) {
    void* found = nullptr;
    if (FAILED(other->QueryInterface(kMemoryStreamIdentity, &found)) || found == nullptr) {
      return false;
    }
    auto* stream = static_cast<MemoryStream*>(found);
    const bool same = stream->block_ == block_;
    stream->Release();
    return same;
  }

  StreamBlock* const block_;
  ULONGLONG position_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  const bool made_here = hGlobal == nullptr;
  if (made_here) {
    hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (hGlobal == nullptr) return E_OUTOFMEMORY;
  } else if ((GlobalFlags(hGlobal) & GMEM_INVALID_HANDLE) != 0) {
    return E_INVALIDARG;
  }
  // A block made here has no other owner, so it always goes with the stream.
  // A caller's block is left to the caller when no stream takes it over.
  const bool owned = made_here || fDeleteOnRelease != FALSE;
  void* memory = tslv::test_seams::AllocationFails()
                     ? nullptr
                     : ::operator new(sizeof(MemoryStream), std::nothrow);
  StreamBlock* block = nullptr;
  if (memory != nullptr) {
    block = new (std::nothrow) StreamBlock(hGlobal, owned, GlobalSize(hGlobal));
  }
  if (block == nullptr) {
    ::operator delete(memory);
    if (made_here) GlobalFree(hGlobal);
    return E_OUTOFMEMORY;
  }
  *ppstm = new (memory) MemoryStream(block, 0);
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) {
  if (phglobal == nullptr) return E_INVALIDARG;
  *phglobal = nullptr;
  if (pstm == nullptr) return E_INVALIDARG;
  void* found = nullptr;
  if (FAILED(pstm->QueryInterface(kMemoryStreamIdentity, &found)) || found == nullptr) {
    return E_INVALIDARG;
  }
  auto* stream = static_cast<MemoryStream*>(found);
  *phglobal = stream->handle();
  stream->Release();
  return S_OK;
}
