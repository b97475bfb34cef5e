#include "component/bstr_sink.h"

HRESULT InternalBSTRSequentialStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream)) {
    *ppvObject = static_cast<ISequentialStream*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

HRESULT InternalBSTRSequentialStream::Read(void* /*pv*/, ULONG /*cb*/, ULONG* pcbRead) {
  if (pcbRead != nullptr) *pcbRead = 0;
  return E_NOTIMPL;
}

HRESULT InternalBSTRSequentialStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten != nullptr) *pcbWritten = 0;
  if (pv != held_) {
    SysFreeString(std::exchange(held_, nullptr));
    if (pv != nullptr) {
      held_ = SysAllocString(static_cast<const OLECHAR*>(pv));
      if (held_ == nullptr) return E_OUTOFMEMORY;
    }
  }
  if (pcbWritten != nullptr) *pcbWritten = cb;
  return S_OK;
}
