// The entry point on Windows: the loader calls DllMain at attach and detach,
// after the static set-up and before its teardown, and DllMain hands both to
// the module object.
#include "server/entry_point.h"
#include "server/module_setup.h"

namespace tslv {
namespace {

// Any address inside the module identifies the module.
const char module_anchor = 0;

}  // namespace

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

}  // namespace tslv

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  return _AtlModule.DllMain(reason, reserved);
}
