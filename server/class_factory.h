// The class object: the one object per class that makes its instances.
#ifndef TSLV_SERVER_CLASS_FACTORY_H_
#define TSLV_SERVER_CLASS_FACTORY_H_

#include <tslv/tslv.h>

#include "server/com_creator.h"
#include "server/com_object_root.h"
#include "server/module_object.h"

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CComClassFactory() = default;
  CComClassFactory(const CComClassFactory&) = delete;
  CComClassFactory& operator=(const CComClassFactory&) = delete;

  static const _ATL_INTMAP_ENTRY* _GetEntries();
  HRESULT _InternalQueryInterface(REFIID riid, void** ppvObject) {
    return AtlInternalQueryInterface(this, _GetEntries(), riid, ppvObject);
  }

  // Lets an outer unknown through only with IUnknown, so that an aggregate
  // is always handed out as its inner unknown.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) override;
  // Not counted per caller: nothing stops the count going below zero.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

  void SetVoid(_ATL_CREATORFUNC* creator) { m_pfnCreateInstance = creator; }

 protected:
  ~CComClassFactory() = default;

 private:
  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// A class object that the class table keeps. The table's own reference
// never holds the module loaded; any number of further references hold it
// exactly once.
template <class Base>
class CComObjectCached final : public Base {
 public:
  explicit CComObjectCached(_ATL_CREATORFUNC* creator) { this->SetVoid(creator); }
  // Leaves the module lock count alone: the last reference is the table's.
  virtual ~CComObjectCached() { this->m_dwRef = kDestructionGuardCount; }

  ULONG STDMETHODCALLTYPE AddRef() override {
    ULONG count = this->InternalAddRef();
    if (count == 2) _pAtlModule->Lock();
    return count;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = this->InternalRelease();
    if (count == 0) {
      delete this;
    } else if (count == 1) {
      _pAtlModule->Unlock();
    }
    return count;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    return this->_InternalQueryInterface(riid, ppvObject);
  }
};

#endif  // TSLV_SERVER_CLASS_FACTORY_H_
