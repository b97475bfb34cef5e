// Registration of the module's classes and its type library: what
// DllRegisterServer and DllUnregisterServer do.
//
// Each step takes the module's path, so that a test can register a module
// of any name; the exports pass this module's own file.
#ifndef TSLV_SERVER_REGISTRATION_H_
#define TSLV_SERVER_REGISTRATION_H_

#include <string_view>

#include <tslv/tslv.h>

#include "server/registrar.h"

namespace tslv {

// What a class's registration function ends with: the module object's
// common replacements and "MODULE" (the file being registered) join the
// class's own in registrar, which then runs the module's registrar script
// to register or unregister.
HRESULT RunRegistrarResource(Registrar* registrar, bool do_register);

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
