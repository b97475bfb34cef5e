// How initRead allocates the block for its copy of the caller's bytes:
// written once while the module loads, only read afterwards.
#ifndef TSLV_SERVER_ALLOCATION_SETTING_H_
#define TSLV_SERVER_ALLOCATION_SETTING_H_

#include <tslv/tslv.h>

namespace tslv {

extern UINT g_allocation_flags;  // GMEM_MOVEABLE or GMEM_FIXED

// Settles g_allocation_flags from the machine-wide setting. Runs once, in
// the module's set-up, after the module records and before the module
// object; it cannot fail.
void ReadAllocationSetting();

}  // namespace tslv

#endif  // TSLV_SERVER_ALLOCATION_SETTING_H_
