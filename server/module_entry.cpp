// The entry point. The Windows build has the loader call DllMain at attach
// and detach, and this is where DllMain goes. Here nothing calls the module
// at load or unload but its own static set-up and exit-time handlers: the
// attach is answered at the end of the set-up, and the detach is an
// exit-time handler registered just after the module object was built, so
// that it runs before that object's destructor whether the module is
// unloaded or the process ends.
#include "server/module_entry.h"

#include <cstdlib>

#include "server/tslv_module.h"

namespace tslv {
namespace {

// Any address inside the module identifies the module.
const char module_anchor = 0;

void DetachProcess() { _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr); }

}  // namespace

HINSTANCE ThisModuleInstance() {
  return reinterpret_cast<HINSTANCE>(const_cast<char*>(&module_anchor));
}

void ConnectEntryPoint() {
  _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
  // Without the handler the module object is still terminated, by its
  // destructor; the module loads either way.
  std::atexit(&DetachProcess);
}

}  // namespace tslv
