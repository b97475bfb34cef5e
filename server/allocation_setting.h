// How initRead allocates the block for its copy of the caller's bytes: read
// once while the module loads, only asked for afterwards.
#ifndef TSLV_SERVER_ALLOCATION_SETTING_H_
#define TSLV_SERVER_ALLOCATION_SETTING_H_

#include <tslv/tslv.h>

namespace tslv {

// The flags for GlobalAlloc, GMEM_MOVEABLE or GMEM_FIXED, as the module's
// set-up read them (GMEM_MOVEABLE before that).
UINT AllocationFlags();

// Reads the machine-wide value HKEY_LOCAL_MACHINE\Software\Halmbrook\TSLV
// "AllocateMoveableMemory": a REG_DWORD of exactly 1 gives GMEM_MOVEABLE,
// anything else (no key, no value, another number or type) GMEM_FIXED.
// Outside the NT family of systems the flags stay as they were. Cannot
// fail. Runs once, in the module's set-up, after the module records and
// before the module object.
void ReadAllocationSetting();

}  // namespace tslv

#endif  // TSLV_SERVER_ALLOCATION_SETTING_H_
