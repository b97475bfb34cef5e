// The module's entry point and its own instance handle.
#ifndef TSLV_SERVER_MODULE_ENTRY_H_
#define TSLV_SERVER_MODULE_ENTRY_H_

#include <tslv/tslv.h>

namespace tslv {

// Identifies this module: where it, its registrar script and its type
// library are found.
HINSTANCE ThisModuleInstance();

// Called once the module object is built: answers the attach and arranges
// for the detach to reach the module object before its destructor runs.
void ConnectEntryPoint();

}  // namespace tslv

#endif  // TSLV_SERVER_MODULE_ENTRY_H_
