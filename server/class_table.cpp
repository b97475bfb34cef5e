/*
 * Builds the module's two load-time records and serves class objects from the class table. A
 * lookup walks the slots, makes the matching class object on first request and caches it in the
 * entry, so later requests only query it. Term releases those cached pointers, so no lookup may
 * overlap it.
 */
#include "server/class_table.h"

#include <atomic>

CAtlBaseModule::CAtlBaseModule(HINSTANCE instance) {
  cbSize = 0;
  m_hInst = instance;
  m_hInstResource = instance;
  // A failed lock set-up shows only as cbSize staying 0, since a constructor returns nothing.
  if (SUCCEEDED(m_csResource.Init())) cbSize = sizeof(_ATL_BASE_MODULE70);
}

CAtlBaseModule::~CAtlBaseModule() { m_csResource.Term(); }

CAtlComModule::CAtlComModule(HINSTANCE type_library_module, _ATL_OBJMAP_ENTRY** first,
                             _ATL_OBJMAP_ENTRY** last) {
  cbSize = 0;
  m_hInstTypeLib = type_library_module;
  m_ppAutoObjMapFirst = first;
  m_ppAutoObjMapLast = last;
  if (SUCCEEDED(m_csObjMap.Init())) cbSize = sizeof(_ATL_COM_MODULE70);
}

void CAtlComModule::ExecuteObjectMain(bool starting) {
  for (_ATL_OBJMAP_ENTRY** slot = m_ppAutoObjMapFirst; slot != m_ppAutoObjMapLast; ++slot) {
    if (*slot != nullptr && (*slot)->pfnObjectMain != nullptr) (*slot)->pfnObjectMain(starting);
  }
}

void CAtlComModule::Term() {
  // Zero means the lock never came up or Term already ran, so the destructor's repeat call does
  // nothing.
  if (cbSize == 0) return;
  for (_ATL_OBJMAP_ENTRY** slot = m_ppAutoObjMapFirst; slot != m_ppAutoObjMapLast; ++slot) {
    _ATL_OBJMAP_ENTRY* const entry = *slot;
    if (entry == nullptr) continue;
    // From the table's own count of 1 this destroys the class object
    // without touching the module lock count.
    if (entry->pCF != nullptr) entry->pCF->Release();
    entry->pCF = nullptr;
  }
  m_csObjMap.Term();
  cbSize = 0;
}

HRESULT AtlComModuleGetClassObject(_ATL_COM_MODULE70* module, REFCLSID rclsid, REFIID riid,
                                   void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (_ATL_OBJMAP_ENTRY** slot = module->m_ppAutoObjMapFirst; slot != module->m_ppAutoObjMapLast;
       ++slot) {
    _ATL_OBJMAP_ENTRY* const entry = *slot;
    if (entry == nullptr || entry->pfnGetClassObject == nullptr ||
        !IsEqualCLSID(*entry->pclsid, rclsid))
      continue;
    // The slot is written once, under the lock; readers that find it set
    // need no lock.
    std::atomic_ref<IUnknown*> cached(entry->pCF);
    IUnknown* factory = cached.load(std::memory_order_acquire);
    if (factory == nullptr) {
      module->m_csObjMap.Lock();
      // Another thread may have filled the slot while this one waited; the lock already orders
      // this read.
      factory = cached.load(std::memory_order_relaxed);
      HRESULT hr = S_OK;
      if (factory == nullptr) {
        hr = entry->pfnGetClassObject(entry->pfnCreateInstance, IID_IUnknown,
                                      reinterpret_cast<void**>(&factory));
        // Pairs with the acquire load above, so a reader that sees the pointer sees a finished
        // object. On failure the slot stays null and the next request tries again.
        if (hr == S_OK) cached.store(factory, std::memory_order_release);
      }
      module->m_csObjMap.Unlock();
      if (hr != S_OK) return hr;
    }
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
