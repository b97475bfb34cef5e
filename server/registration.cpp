#include "server/registration.h"

#include <string>

#include "server/entry_point.h"
#include "server/module_object.h"
#include "server/module_path.h"
#include "server/module_setup.h"
#include "server/registration_system.h"

namespace tslv {
namespace {

// Keeps the thread's locale at the system default while it lives.
class SystemLocaleScope {
 public:
  SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocaleScope() { SetThreadLocale(saved_); }
  SystemLocaleScope(const SystemLocaleScope&) = delete;
  SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

 private:
  LCID saved_;
};

// The module file that the registration running on this thread writes:
// this module's own, unless the caller names another.
thread_local const std::u16string_view* registering_module = nullptr;

class RegisteringModuleScope {
 public:
  // The pointer leads to this object's own member, hence no copying, and the path's characters
  // must outlive the scope. The destructor sets null and not an earlier value, so scopes must not
  // nest on a thread.
  explicit RegisteringModuleScope(std::u16string_view path) : path_(path) {
    registering_module = &path_;
  }
  ~RegisteringModuleScope() { registering_module = nullptr; }
  RegisteringModuleScope(const RegisteringModuleScope&) = delete;
  RegisteringModuleScope& operator=(const RegisteringModuleScope&) = delete;

 private:
  std::u16string_view path_;
};

// Whether the class being unregistered on this thread is still registered
// in the other view of the registry, so that the keys both views share stay.
thread_local bool keeping_shared_keys = false;

class SharedKeysScope {
 public:
  explicit SharedKeysScope(bool keep) { keeping_shared_keys = keep; }
  ~SharedKeysScope() { keeping_shared_keys = false; }
  SharedKeysScope(const SharedKeysScope&) = delete;
  SharedKeysScope& operator=(const SharedKeysScope&) = delete;
};

// Calls every class's registration function, one way or the other; no
// class has a category map, so there are no categories to register.
HRESULT CallRegistrationFunctions(bool do_register) {
  for (_ATL_OBJMAP_ENTRY** slot = _AtlComModule.m_ppAutoObjMapFirst;
       slot != _AtlComModule.m_ppAutoObjMapLast; ++slot) {
    if (*slot == nullptr || (*slot)->pfnUpdateRegistry == nullptr) continue;
    // A host of the other bitness still finds the class by its ProgID.
    SharedKeysScope shared(!do_register && (*slot)->pclsid != nullptr &&
                           ClassRegisteredInOtherView(*(*slot)->pclsid));
    HRESULT hr = (*slot)->pfnUpdateRegistry(do_register ? TRUE : FALSE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT RunRegistrarResource(Registrar* registrar, bool do_register) {
  std::u16string own_path;
  if (registering_module == nullptr) {
    own_path = ModulePath(ThisModuleInstance());
    if (own_path.empty()) return E_FAIL;
  }
  if (_pAtlModule == nullptr) return E_UNEXPECTED;
  HRESULT hr = _pAtlModule->AddCommonRGSReplacements(registrar);
  if (FAILED(hr)) return hr;
  hr = registrar->AddReplacement(u"MODULE",
                                 registering_module != nullptr ? *registering_module : own_path);
  if (FAILED(hr)) return hr;
  registrar->KeepSharedKeys(keeping_shared_keys);
  std::string_view script;
  hr = ModuleRegistrarScript(&script);
  if (FAILED(hr)) return hr;
  return registrar->RunAscii(script, do_register);
}

HRESULT RegisterServer(std::u16string_view module_path) {
  SystemLocaleScope locale;
  RegisteringModuleScope module(module_path);
  HRESULT hr = CallRegistrationFunctions(true);
  if (FAILED(hr)) return hr;
  return RegisterTypeLibrary(module_path);
}

HRESULT UnregisterServer(std::u16string_view module_path) {
  SystemLocaleScope locale;
  RegisteringModuleScope module(module_path);
  HRESULT hr = CallRegistrationFunctions(false);
  if (FAILED(hr)) return hr;
  hr = UnregisterTypeLibrary(module_path);
  // Turns other success codes, such as S_FALSE, into plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace tslv

STDAPI DllRegisterServer() {
  try {
    // The temporary path lives until the call returns, so the views made of it stay valid. No
    // exception may leave an exported COM function, so whatever is thrown becomes an HRESULT.
    return tslv::RegisterServer(tslv::ModulePath(tslv::ThisModuleInstance()));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return tslv::UnregisterServer(tslv::ModulePath(tslv::ThisModuleInstance()));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
