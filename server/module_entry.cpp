// The entry point. On Windows the loader calls DllMain at attach and detach,
// after the static set-up and before the exit-time destruction, and hands
// both to the module object. Elsewhere nothing calls the module at load or
// unload but its own static set-up and exit-time handlers: the attach is
// answered at the end of the set-up, and the detach is an exit-time handler
// registered just after the module object was built, so that it runs before
// that object's destructor whether the module is unloaded or the process
// ends.
#include "server/module_entry.h"

#include <cstdlib>

#include "server/tslv_module.h"

namespace tslv {
namespace {

// Any address inside the module identifies the module.
const char module_anchor = 0;

#ifndef _WIN32
void DetachProcess() { _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr); }
#endif

}  // namespace

#ifdef _WIN32

HINSTANCE ThisModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&module_anchor), &module);
  return module;
}

// The loader calls DllMain itself.
void ConnectEntryPoint() {}

#else

HINSTANCE ThisModuleInstance() {
  return reinterpret_cast<HINSTANCE>(const_cast<char*>(&module_anchor));
}

void ConnectEntryPoint() {
  _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
  // Without the handler the module object is still terminated, by its
  // destructor; the module loads either way.
  std::atexit(&DetachProcess);
}

#endif

}  // namespace tslv

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  return _AtlModule.DllMain(reason, reserved);
}
#endif
