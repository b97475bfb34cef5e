// Shared helpers of the server tests: the module lock count, a reference
// count seen from outside, and an outer object that aggregates an instance.
#ifndef TSLV_TESTS_SERVER_FIXTURE_H_
#define TSLV_TESTS_SERVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "component/csstslv.h"
#include "server/module_setup.h"

inline LONG LockCount() { return _pAtlModule->GetLockCount(); }

// The count an object reports after one more AddRef, less that one.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

template <class Interface>
void** Out(Interface** p) {
  return reinterpret_cast<void**>(p);
}

inline IClassFactory* GetFactory() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(S_OK, DllGetClassObject(CLSID_TSLV, IID_IClassFactory, Out(&factory)));
  return factory;
}

// An object that aggregates an instance the way an outer object does: it
// keeps the inner unknown and answers the component's interfaces through
// it. The test owns it; its count only shows what reached it.
class TestOuter final : public IUnknown {
 public:
  IUnknown* inner = nullptr;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner != nullptr ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

#endif  // TSLV_TESTS_SERVER_FIXTURE_H_
