// The plain wrapper that gives a class its own COM identity.
#ifndef TSLV_SERVER_COM_OBJECT_H_
#define TSLV_SERVER_COM_OBJECT_H_

#include <new>

#include "server/com_object_root.h"
#include "server/module_lock.h"

// An object with its own reference count; its IUnknown methods serve every
// interface pointer of the class.
template <class Base>
class CComObject final : public Base {
 public:
  CComObject() { tslv::ModuleLock(); }
  virtual ~CComObject() {
    this->m_dwRef = kDestructionGuardCount;
    tslv::ModuleUnlock();
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    return this->_InternalQueryInterface(riid, ppvObject);
  }
};

// Makes a plain object and hands out the interface asked for, destroying the
// object again when that fails.
template <class T>
HRESULT CreatePlainObject(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CComObject<T>* object = nullptr;
  try {
    object = new (std::nothrow) CComObject<T>();
  } catch (...) {
    object = nullptr;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  object->InternalAddRef();
  HRESULT hr = object->_AtlInitialConstruct();
  object->InternalRelease();
  if (hr == S_OK) hr = object->QueryInterface(riid, ppv);
  if (hr != S_OK) delete object;
  return hr;
}

#endif  // TSLV_SERVER_COM_OBJECT_H_
