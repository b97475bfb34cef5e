#include "server/com_object_root.h"

HRESULT AtlInternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID riid,
                                  void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  const _ATL_INTMAP_ENTRY* found = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    found = entries;
  } else {
    for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid != nullptr; ++entry) {
      if (IsEqualIID(riid, *entry->piid)) {
        found = entry;
        break;
      }
    }
  }
  if (found == nullptr || found->piid == nullptr) return E_NOINTERFACE;
  IUnknown* unknown = found->cast(object);
  unknown->AddRef();
  *ppvObject = unknown;
  return S_OK;
}
