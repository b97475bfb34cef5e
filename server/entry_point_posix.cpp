// The entry point where nothing calls the module at load or unload but its
// own static set-up and teardown: the attach is answered at the end of the
// set-up, and the detach by the teardown of the last object the set-up
// built. (An exit-time handler would not do: when the module is unloaded
// early, a sanitizer's runtime may still call it after the module's code is
// gone.)
#include "platform/module_handle.h"
#include "server/entry_point.h"
#include "server/module_setup.h"

namespace tslv {
namespace {

// Any address inside the module identifies the module.
const char module_anchor = 0;

}  // namespace

HINSTANCE ThisModuleInstance() { return ModuleHandleFromAddress(&module_anchor); }

void AttachProcess() { _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr); }

void DetachProcess() { _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr); }

}  // namespace tslv
