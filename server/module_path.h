// The type library the module carries, and what registering it needs: the
// library's description and the path it is registered from.
#ifndef TSLV_SERVER_TYPE_LIBRARY_H_
#define TSLV_SERVER_TYPE_LIBRARY_H_

#include <string>
#include <string_view>

#include <tslv/tslv.h>

namespace tslv {

#ifdef _WIN32
// The library the module file at path carries as its resource TYPELIB 1,
// loaded without registering it.
HRESULT LoadModuleTypeLib(std::u16string_view path, ITypeLib** library);
#else
// QuorvelTSLVLib 10.5, locale 1033, for 32-bit Windows, "TSLV Library 10.5".
extern const TypeLibraryDescription kTypeLibrary;

// The module's own library and the path it is loaded from: the module's
// file. E_FAIL when the module's file cannot be found.
HRESULT LoadModuleTypeLib(HMODULE module, const TypeLibraryDescription** library, std::u16string* path);
#endif

// The full path of a module's file (empty if unknown).
std::u16string ModulePath(HMODULE module);

}  // namespace tslv

#endif  // TSLV_SERVER_TYPE_LIBRARY_H_
