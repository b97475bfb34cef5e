// The component instances an owning interface pointer holds.
#ifndef TSLV_CPP_INSTANCE_HPP_
#define TSLV_CPP_INSTANCE_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>
#include <tslv/cpp/error.hpp>

namespace tslv {

// One instance of the component, reached through its newest interface.
using Instance = ComPtr<ISTSLV3>;

namespace detail {

using GetClassObjectFunction = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);

// The class object export of the module. On Windows the module's exports
// serve COM's loader and are left out of its import library, so the module
// is found by name (loaded already, beside the program, or on the path); a
// program that links the module's objects whole has the export itself.
inline GetClassObjectFunction ModuleGetClassObject() {
#ifdef _WIN32
  static const GetClassObjectFunction function = []() -> GetClassObjectFunction {
    HMODULE module = GetModuleHandleW(L"tslv.dll");
    if (module == nullptr) module = LoadLibraryW(L"tslv.dll");
    FARPROC found = module ? GetProcAddress(module, "DllGetClassObject") : nullptr;
    if (found == nullptr) return &DllGetClassObject;
    return reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void (*)()>(found));
  }();
  return function;
#else
  return &DllGetClassObject;
#endif
}

}  // namespace detail

// An instance from the module itself, through its class object; no
// registration needed.
inline Instance create_instance() {
  ComPtr<IClassFactory> factory;
  HRESULT hr = detail::ModuleGetClassObject()(CLSID_TSLV, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the module gave no class object");
  Instance instance;
  hr = factory->CreateInstance(nullptr, IID_ISTSLV3, instance.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the class object made no instance");
  return instance;
}

// An instance of the registered class, from whichever module registration
// names (on Windows, after CoInitializeEx).
inline Instance create_registered_instance() {
  Instance instance;
  HRESULT hr =
      CoCreateInstance(CLSID_TSLV, nullptr, CLSCTX_INPROC_SERVER, IID_ISTSLV3, instance.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the registered class made no instance");
  return instance;
}

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_INSTANCE_HPP_
