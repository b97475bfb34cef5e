// The text sink loadBSTR reads a string into: every Write replaces the BSTR
// it holds with a copy of the written text.
#ifndef TSLV_COMPONENT_BSTR_SINK_H_
#define TSLV_COMPONENT_BSTR_SINK_H_

#include <utility>

#include <tslv/tslv.h>

// Lives on the stack of one call and is never reference-counted: AddRef and
// Release do nothing. It owns the BSTR it holds until Detach hands it out.
class InternalBSTRSequentialStream final : public ISequentialStream {
 public:
  InternalBSTRSequentialStream() = default;
  InternalBSTRSequentialStream(const InternalBSTRSequentialStream&) = delete;
  InternalBSTRSequentialStream& operator=(const InternalBSTRSequentialStream&) = delete;
  ~InternalBSTRSequentialStream() { SysFreeString(held_); }

  BSTR Detach() { return std::exchange(held_, nullptr); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  // Copies the text at pv up to its first NUL unit; cb does not limit it.
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

 private:
  BSTR held_ = nullptr;
};

#endif  // TSLV_COMPONENT_BSTR_SINK_H_
