// The class table's bounds on a system whose linker marks where a section
// begins and ends: it names them __start_ and __stop_ followed by the
// section's name (TSLV_CLASS_TABLE_SECTION, "tslv_class_table" here).
#include "server/class_table.h"

extern "C" {
// Weak, so that a module without classes still links: both are then null;
// hidden, so that each module finds its own table, never another's.
extern _ATL_OBJMAP_ENTRY* __start_tslv_class_table[] __attribute__((weak, visibility("hidden")));
extern _ATL_OBJMAP_ENTRY* __stop_tslv_class_table[] __attribute__((weak, visibility("hidden")));
}

namespace tslv {

_ATL_OBJMAP_ENTRY** ClassTableFirst() { return __start_tslv_class_table; }
_ATL_OBJMAP_ENTRY** ClassTableLast() { return __stop_tslv_class_table; }

}  // namespace tslv
