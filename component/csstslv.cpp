// The object's identity table and the methods that open, move, measure and
// close its main stream.
#include "component/csstslv.h"

#include <tslv/tslv.h>

#include "server/allocation_setting.h"

CSSTSLV::CSSTSLV() = default;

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
  main_.ForgetHeld();
  writer_.Reset();
  main_.Close();
}

HRESULT CSSTSLV::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_ISTSLV) ? S_OK : S_FALSE;
}

HRESULT CSSTSLV::StartReading() {
  main_.ClearUnread();
  return main_.Rewind();
}

HRESULT CSSTSLV::initRead(BYTE* bStream, ULONG ulLength) {
  if (bStream == nullptr) return E_POINTER;
  main_.Close();
  HGLOBAL block = GlobalAlloc(tslv::AllocationFlags(), ulLength);
  if (block == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, main_.PlaceForOwnStream());
  IStream* const stream = main_.stream();
  if (FAILED(hr)) {
    GlobalFree(block);
    return hr;
  }
  // The stream starts at the block's size, which may be more than asked for
  // (a block of 0 bytes has 1 on the platform).
  ULARGE_INTEGER size{};
  size.QuadPart = ulLength;
  hr = stream->SetSize(size);
  if (FAILED(hr)) return hr;
  ULONG accepted = 0;
  hr = stream->Write(bStream, ulLength, &accepted);
  if (FAILED(hr)) return hr;
  if (accepted < ulLength) return E_OUTOFMEMORY;
  return StartReading();
}

HRESULT CSSTSLV::initRead2(BYTE* bStream, ULONG /*ulLength*/) {
  if (bStream == nullptr) return E_POINTER;
  // The block stays the host's: the stream reads it in place and never frees it.
  HRESULT hr = CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(bStream), FALSE,
                                     main_.PlaceForStreamOverHostsBlock());
  if (FAILED(hr)) return hr;
  return StartReading();
}

HRESULT CSSTSLV::init(IStream* pStream) {
  if (pStream == nullptr) return E_POINTER;
  if (pStream != main_.stream()) main_.UseHostsStream(pStream);
  return StartReading();
}

HRESULT CSSTSLV::initWrite() {
  HRESULT hr = tslv::CreateEmptyMemoryStream(main_.PlaceForOwnStream());
  if (FAILED(hr)) return hr;
  // Records left open before are dropped with their enclosing records, so
  // that none of them can swallow the records of the new buffer.
  writer_.Reset();
  return S_OK;
}

HRESULT CSSTSLV::close() {
  main_.Close();
  return S_OK;
}

HRESULT CSSTSLV::reset() {
  if (!main_) return E_FAIL;
  if (FAILED(main_.Rewind())) return E_FAIL;
  main_.ClearUnread();
  return S_OK;
}

HRESULT CSSTSLV::seek(LONG byteLength) {
  if (!main_) return E_FAIL;
  if (FAILED(main_.MoveBy(byteLength))) return E_FAIL;
  main_.ClearUnread();
  return S_OK;
}

HRESULT CSSTSLV::Size(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  if (!main_) return E_UNEXPECTED;
  *pVal = 0;
  std::uint64_t own = 0;
  if (main_.OwnDataSize(&own)) {
    *pVal = static_cast<ULONG>(own);
    return S_OK;
  }
  HRESULT hr = S_OK;
  IStream* const stream = main_.SyncedStream(&hr);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *pVal = static_cast<ULONG>(stat.cbSize.QuadPart);
  return hr;
}

HRESULT CSSTSLV::UnreadBytesForCurRec(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = main_.unread();
  return S_OK;
}
