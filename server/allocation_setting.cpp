#include "server/allocation_setting.h"

namespace tslv {

UINT g_allocation_flags = GMEM_MOVEABLE;

void ReadAllocationSetting() {
  // The registry read comes with the registry store; until then the flags
  // keep their value from before the read, GMEM_MOVEABLE.
}

}  // namespace tslv
