// The object's identity table and the methods that open, move, measure and
// close its main stream.
#include "component/csstslv.h"

#include <tslv/tslv.h>

#include "server/allocation_setting.h"

CSSTSLV::CSSTSLV() { RenewContext(current_); }

const _ATL_INTMAP_ENTRY* CSSTSLV::_GetEntries() {
  static const _ATL_INTMAP_ENTRY entries[] = {
      {&IID_ISTSLV3,
       [](void* p) -> IUnknown* { return static_cast<ISTSLV3*>(static_cast<CSSTSLV*>(p)); }},
      {&IID_ISTSLV2,
       [](void* p) -> IUnknown* { return static_cast<ISTSLV3*>(static_cast<CSSTSLV*>(p)); }},
      {&IID_ISTSLV,
       [](void* p) -> IUnknown* { return static_cast<ISTSLV3*>(static_cast<CSSTSLV*>(p)); }},
      {&IID_ISupportErrorInfo,
       [](void* p) -> IUnknown* {
         return static_cast<ISupportErrorInfo*>(static_cast<CSSTSLV*>(p));
       }},
      {nullptr, nullptr},
  };
  return entries;
}

void CSSTSLV::FinalRelease() {
  std::vector<RecordContext>().swap(record_stack_);
  current_ = RecordContext{};
  main_stream_.Release();
}

HRESULT CSSTSLV::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_ISTSLV) ? S_OK : S_FALSE;
}

HRESULT CSSTSLV::StartReading() {
  unread_ = 0;
  LARGE_INTEGER start{};
  return main_stream_->Seek(start, STREAM_SEEK_SET, nullptr);
}

HRESULT CSSTSLV::initRead(BYTE* bStream, ULONG ulLength) {
  if (bStream == nullptr) return E_POINTER;
  main_stream_.Release();
  main_stream_is_hosts_ = false;
  HGLOBAL block = GlobalAlloc(tslv::g_allocation_flags, ulLength);
  if (block == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &main_stream_);
  if (FAILED(hr)) {
    GlobalFree(block);
    return hr;
  }
  // The stream starts at the block's size, which may be more than asked for
  // (a block of 0 bytes has 1 on the platform).
  ULARGE_INTEGER size{};
  size.QuadPart = ulLength;
  hr = main_stream_->SetSize(size);
  if (FAILED(hr)) return hr;
  ULONG accepted = 0;
  hr = main_stream_->Write(bStream, ulLength, &accepted);
  if (FAILED(hr)) return hr;
  if (accepted < ulLength) return E_OUTOFMEMORY;
  return StartReading();
}

HRESULT CSSTSLV::initRead2(BYTE* bStream, ULONG /*ulLength*/) {
  if (bStream == nullptr) return E_POINTER;
  main_stream_.Release();
  main_stream_is_hosts_ = false;
  // The block stays the host's: the stream reads it in place and never frees it.
  HRESULT hr = CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(bStream), FALSE, &main_stream_);
  if (FAILED(hr)) return hr;
  return StartReading();
}

HRESULT CSSTSLV::init(IStream* pStream) {
  if (pStream == nullptr) return E_POINTER;
  if (pStream != main_stream_.get()) {
    main_stream_ = CComPtr<IStream>(pStream);
    main_stream_is_hosts_ = true;
  }
  return StartReading();
}

HRESULT CSSTSLV::initWrite() {
  main_stream_.Release();
  main_stream_is_hosts_ = false;
  HRESULT hr = tslv::CreateEmptyMemoryStream(&main_stream_);
  if (FAILED(hr)) return hr;
  // Records left open before are dropped with their enclosing records, so
  // that none of them can swallow the records of the new buffer.
  record_stack_.clear();
  RenewContext(current_);
  return S_OK;
}

HRESULT CSSTSLV::close() {
  main_stream_.Release();
  return S_OK;
}

HRESULT CSSTSLV::reset() {
  if (!main_stream_) return E_FAIL;
  LARGE_INTEGER start{};
  if (FAILED(main_stream_->Seek(start, STREAM_SEEK_SET, nullptr))) return E_FAIL;
  unread_ = 0;
  return S_OK;
}

HRESULT CSSTSLV::seek(LONG byteLength) {
  if (!main_stream_) return E_FAIL;
  LARGE_INTEGER move{};
  move.QuadPart = byteLength;
  if (FAILED(main_stream_->Seek(move, STREAM_SEEK_CUR, nullptr))) return E_FAIL;
  unread_ = 0;
  return S_OK;
}

HRESULT CSSTSLV::Size(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  if (!main_stream_) return E_UNEXPECTED;
  *pVal = 0;
  STATSTG stat{};
  HRESULT hr = main_stream_->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *pVal = static_cast<ULONG>(stat.cbSize.QuadPart);
  return hr;
}

HRESULT CSSTSLV::UnreadBytesForCurRec(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<ULONG>(unread_);
  return S_OK;
}
