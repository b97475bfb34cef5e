// How a module's own code finds the module it belongs to; the module uses
// it, a host never does.
#ifndef TSLV_PLATFORM_MODULE_HANDLE_H_
#define TSLV_PLATFORM_MODULE_HANDLE_H_

#include <tslv/platform/types.h>

namespace tslv {

// The handle of the loaded module whose code or data holds address, or null.
HMODULE ModuleHandleFromAddress(const void* address);

}  // namespace tslv

#endif  // TSLV_PLATFORM_MODULE_HANDLE_H_
