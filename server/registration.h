// Registration of the class, its ProgID and the type library: what
// DllRegisterServer and DllUnregisterServer do.
//
// Each step takes the module's path, so that a test can register a module
// of any name; the exports pass this module's own file.
#ifndef TSLV_SERVER_REGISTRATION_H_
#define TSLV_SERVER_REGISTRATION_H_

#include <string_view>

#include <tslv/tslv.h>

namespace tslv {

// The class's registration function: runs the module's registrar script with
// the class's replacements, registering or unregistering.
HRESULT UpdateRegistry(bool do_register);
HRESULT UpdateRegistryForModule(std::u16string_view module_path, bool do_register);
// The same, as the class table holds it.
HRESULT STDMETHODCALLTYPE UpdateRegistryEntry(BOOL bRegister);

// The type library's entries, machine-wide or per user as
// AtlGetPerUserRegistration says.
HRESULT RegisterTypeLibrary(std::u16string_view module_path);
HRESULT UnregisterTypeLibrary(std::u16string_view module_path);

// The exports' bodies: every class of the class table, then the type
// library, with the thread's locale set to the system default for the
// duration and restored after.
HRESULT RegisterServer(std::u16string_view module_path);
HRESULT UnregisterServer(std::u16string_view module_path);

}  // namespace tslv

#endif  // TSLV_SERVER_REGISTRATION_H_
