// An aggregated instance: the inner unknown that the outer object keeps,
// with the class inside it in its contained form.
#ifndef TSLV_SERVER_COM_AGG_OBJECT_H_
#define TSLV_SERVER_COM_AGG_OBJECT_H_

#include "server/com_object.h"
#include "server/com_object_root.h"
#include "server/module_object.h"

template <class Contained>
class CComAggObject final : public IUnknown, public CComObjectRootEx<CComMultiThreadModelNoCS> {
 public:
  // Holds the module lock count up by one for the whole aggregate.
  explicit CComAggObject(IUnknown* outer) : m_contained(outer) { _pAtlModule->Lock(); }
  CComAggObject(const CComAggObject&) = delete;
  CComAggObject& operator=(const CComAggObject&) = delete;
  virtual ~CComAggObject() {
    m_dwRef = kDestructionGuardCount;
    _pAtlModule->Unlock();
    m_contained.FinalRelease();
  }

  // Sets up the contained class's lock; the aggregate has none of its own.
  HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }

  // The aggregate's own count: only the outer object holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  // IUnknown is the inner unknown itself; everything else is the contained
  // class's, whose references go to the outer unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      AddRef();
      *ppvObject = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return m_contained._InternalQueryInterface(riid, ppvObject);
  }

  CComContainedObject<Contained> m_contained;
};

#endif  // TSLV_SERVER_COM_AGG_OBJECT_H_
