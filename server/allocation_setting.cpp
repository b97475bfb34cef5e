#include "server/allocation_setting.h"

namespace tslv {

UINT g_allocation_flags = GMEM_MOVEABLE;

}  // namespace tslv
