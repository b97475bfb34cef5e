// The entry point. On Windows the loader calls DllMain at attach and detach,
// after the static set-up and before its teardown, and DllMain hands both to
// the module object. Elsewhere nothing calls the module at load or unload
// but its own static set-up and teardown: the attach is answered at the end
// of the set-up, and the detach by the teardown of the last object the
// set-up built. (An exit-time handler would not do: when the module is
// unloaded early, a sanitizer's runtime may still call it after the
// module's code is gone.)
#include "server/module_entry.h"

#include "server/tslv_module.h"

namespace tslv {
namespace {

// Any address inside the module identifies the module.
const char module_anchor = 0;

}  // namespace

#ifdef _WIN32

HINSTANCE ThisModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&module_anchor), &module);
  return module;
}

// The loader makes both calls, through DllMain.
void AttachProcess() {}
void DetachProcess() {}

#else

HINSTANCE ThisModuleInstance() { return ModuleHandleFromAddress(&module_anchor); }

void AttachProcess() { _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr); }

void DetachProcess() { _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr); }

#endif

}  // namespace tslv

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  return _AtlModule.DllMain(reason, reserved);
}
#endif
