// How initRead allocates the block for its copy of the caller's bytes:
// written once while the module loads, only read afterwards.
#ifndef TSLV_SERVER_ALLOCATION_SETTING_H_
#define TSLV_SERVER_ALLOCATION_SETTING_H_

#include <tslv/tslv.h>

namespace tslv {

extern UINT g_allocation_flags;  // GMEM_MOVEABLE or GMEM_FIXED

// Sets g_allocation_flags from the machine-wide value
// HKEY_LOCAL_MACHINE\Software\Halmbrook\TSLV "AllocateMoveableMemory": a
// REG_DWORD of exactly 1 gives GMEM_MOVEABLE, anything else (no key, no
// value, another number or type) GMEM_FIXED. Cannot fail.
// Runs once, in the module's set-up, after the module records and before
// the module object.
void ReadAllocationSetting();

}  // namespace tslv

#endif  // TSLV_SERVER_ALLOCATION_SETTING_H_
