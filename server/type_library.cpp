/*
 * Pairs one fixed type library description with the file path of the module the caller passes;
 * ThisModule gives the handle of the module that holds this code.
 */
#include "server/type_library.h"

#include <vector>

namespace tslv {
namespace {

// Any object of the module finds the module.
const char kModuleAnchor = 0;

}  // namespace

const TslvTypeLibrary kTypeLibrary = {u"QuorvelTSLVLib",
                                      u"TSLV Library 10.5",
                                      nullptr,
                                      {LIBID_QuorvelTSLVLib, 1033, SYS_WIN32, 10, 5, 0}};

HMODULE ThisModule() { return TslvModuleHandleFromAddress(&kModuleAnchor); }

std::u16string ModulePath(HMODULE module) {
  if (module == nullptr) return std::u16string();
  std::vector<char16_t> buffer(260);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (n == 0) return std::u16string();
    // A path that does not fit fills the buffer, so n equals size and the loop tries again with
    // 520 units, then 1040.
    if (n < size) return std::u16string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT LoadModuleTypeLib(HMODULE module, const TslvTypeLibrary** library, std::u16string* path) {
  if (library == nullptr || path == nullptr) return E_POINTER;
  *library = nullptr;
  *path = ModulePath(module);
  // On this failure library stays null, so no caller gets a description without a path.
  if (path->empty()) return E_FAIL;
  *library = &kTypeLibrary;
  return S_OK;
}

}  // namespace tslv
