// What the tool's read-only streams share: reference counting, the
// refusal of every change, a seek pointer anywhere from 0 to the largest
// position, and Stat; each stream gives its reads and its size.
#ifndef TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_
#define TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_

#include <atomic>
#include <cstdint>

#include <tslv/tslv.h>

namespace tslv::inspect {

// The largest position a stream's seek pointer may take.
inline constexpr std::uint64_t kLastPosition = 0x7FFFFFFFFFFFFFFF;

class ReadOnlyStream : public IStream {
 public:
  ReadOnlyStream(const ReadOnlyStream&) = delete;
  ReadOnlyStream& operator=(const ReadOnlyStream&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override;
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
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm != nullptr) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 protected:
  ReadOnlyStream() = default;
  virtual ~ReadOnlyStream() = default;

  // The stream's size, for a seek from the end and for Stat.
  virtual HRESULT Size(std::uint64_t* size) = 0;

  std::uint64_t position_ = 0;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_
