// The module lock count: what keeps the module loaded. Every living object
// holds it up by one.
#ifndef TSLV_SERVER_MODULE_LOCK_H_
#define TSLV_SERVER_MODULE_LOCK_H_

#include <tslv/tslv.h>

namespace tslv {

LONG ModuleLock();
LONG ModuleUnlock();
LONG ModuleLockCount();

}  // namespace tslv

#endif  // TSLV_SERVER_MODULE_LOCK_H_
