// The module's entry point and its own instance handle.
#ifndef TSLV_SERVER_ENTRY_POINT_H_
#define TSLV_SERVER_ENTRY_POINT_H_

#include <tslv/tslv.h>

namespace tslv {

// Identifies this module: where it, its registrar script and its type
// library are found.
HINSTANCE ThisModuleInstance();

// The entry point's two calls that matter: attach, once the module object
// is built, and detach, before the module object's destructor runs.
void AttachProcess();
void DetachProcess();

}  // namespace tslv

#endif  // TSLV_SERVER_ENTRY_POINT_H_
