// The creators the class table keeps: one makes a class's instances, plain
// or aggregated; one makes its class object.
#ifndef TSLV_SERVER_COM_CREATOR_H_
#define TSLV_SERVER_COM_CREATOR_H_

#include <new>

#include <tslv/tslv.h>

// Makes an instance and hands out the interface asked for; a null outer
// unknown makes a plain instance, any other an aggregated one.
using _ATL_CREATORFUNC = HRESULT(IUnknown* outer, REFIID riid, void** ppv);

// Makes a class object that creates its instances with the creator given.
using _ATL_CLASSOBJECTCREATORFUNC = HRESULT(_ATL_CREATORFUNC* creator, REFIID riid, void** ppv);

// Allocates and constructs a T1 from arg, sets up its lock and asks it for
// riid. Anything short of exactly S_OK destroys the half-made object at once,
// which also undoes whatever its construction counted.
template <class T1, class Arg = IUnknown*>
class CComCreator {
 public:
  static HRESULT CreateInstance(Arg arg, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T1* object = nullptr;
    try {
      object = new (std::nothrow) T1(arg);
    } catch (...) {
      object = nullptr;
    }
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->_AtlInitialConstruct();
    if (hr == S_OK) hr = object->QueryInterface(riid, ppv);
    if (hr != S_OK) delete object;
    return hr;
  }
};

// Chooses the plain creator T1 without an outer unknown, the aggregating
// creator T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return outer == nullptr ? T1::CreateInstance(nullptr, riid, ppv)
                            : T2::CreateInstance(outer, riid, ppv);
  }
};

#endif  // TSLV_SERVER_COM_CREATOR_H_
