// The wrappers that give a class its COM identity: a plain instance with
// its own reference count, and the contained form that an aggregate holds.
#ifndef TSLV_SERVER_COM_OBJECT_H_
#define TSLV_SERVER_COM_OBJECT_H_

#include "server/com_object_root.h"
#include "server/module_object.h"

// A plain instance. Its IUnknown methods serve every interface pointer of
// the class, and it holds the module lock count up by one while it lives.
template <class Base>
class CComObject final : public Base {
 public:
  // The creator's outer unknown, always null for a plain instance.
  explicit CComObject(IUnknown* /*outer*/ = nullptr) { _pAtlModule->Lock(); }
  virtual ~CComObject() {
    // References taken and dropped while the members go must not bring
    // the count to 0 again.
    this->m_dwRef = kDestructionGuardCount;
    _pAtlModule->Unlock();
    this->FinalRelease();
  }

  // Held at one reference while its lock is set up, then back to 0 with no
  // destruction check: the creator decides what happens next.
  HRESULT _AtlInitialConstruct() {
    this->InternalAddRef();
    HRESULT hr = Base::_AtlInitialConstruct();
    this->InternalRelease();
    return hr;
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

// The class inside an aggregate: every IUnknown call on any of its pointers
// goes to the outer unknown unchanged.
template <class Base>
class CComContainedObject final : public Base {
 public:
  explicit CComContainedObject(IUnknown* outer) { this->m_pOuterUnknown = outer; }
  ~CComContainedObject() = default;

  ULONG STDMETHODCALLTYPE AddRef() override { return this->m_pOuterUnknown->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->m_pOuterUnknown->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    return this->m_pOuterUnknown->QueryInterface(riid, ppvObject);
  }

  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

#endif  // TSLV_SERVER_COM_OBJECT_H_
