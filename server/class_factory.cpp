/*
 * Makes instances through the creator function given to SetVoid, which must be set before
 * CreateInstance runs, while LockServer passes its calls on to the module's lock count.
 */
#include "server/class_factory.h"

const _ATL_INTMAP_ENTRY* CComClassFactory::_GetEntries() {
  static const _ATL_INTMAP_ENTRY entries[] = {
      {&IID_IClassFactory,
       [](void* p) -> IUnknown* {
         // The void pointer must first become the class it was taken from; only then can the
         // second cast find the interface's base.
         return static_cast<IClassFactory*>(static_cast<CComClassFactory*>(p));
       }},
      {nullptr, nullptr},
  };
  return entries;
}

HRESULT CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return m_pfnCreateInstance(pUnkOuter, riid, ppvObject);
}

HRESULT CComClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    _pAtlModule->Lock();
  } else {
    _pAtlModule->Unlock();
  }
  return S_OK;
}
