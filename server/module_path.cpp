#include "server/type_library.h"

#include <vector>

namespace tslv {

#ifndef _WIN32

const TypeLibraryDescription kTypeLibrary = {u"QuorvelTSLVLib",
                                      u"TSLV Library 10.5",
                                      nullptr,
                                      {LIBID_QuorvelTSLVLib, 1033, SYS_WIN32, 10, 5, 0}};

#endif

std::u16string ModulePath(HMODULE module) {
  if (module == nullptr) return std::u16string();
  // WCHAR holds UTF-16 units on every system, whatever its C++ type.
  std::vector<WCHAR> buffer(260);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (n == 0) return std::u16string();
    if (n < size) return std::u16string(buffer.begin(), buffer.begin() + n);
    buffer.resize(buffer.size() * 2);
  }
}

#ifdef _WIN32

HRESULT LoadModuleTypeLib(std::u16string_view path, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  if (path.empty()) return E_FAIL;
  const std::wstring file(path.begin(), path.end());
  return LoadTypeLibEx(file.c_str(), REGKIND_NONE, library);
}

#else

HRESULT LoadModuleTypeLib(HMODULE module, const TypeLibraryDescription** library, std::u16string* path) {
  if (library == nullptr || path == nullptr) return E_POINTER;
  *library = nullptr;
  *path = ModulePath(module);
  if (path->empty()) return E_FAIL;
  *library = &kTypeLibrary;
  return S_OK;
}

#endif

}  // namespace tslv
