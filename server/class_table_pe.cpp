// The class table's bounds on a system whose linker merges the sections
// named ".data$..." in the order of the names' ends: the entries' slots
// (TSLV_CLASS_TABLE_SECTION, ".data$tslv_class_table_m") lie between the
// two marks below.
#include "server/class_table.h"

namespace {

__attribute__((used, section(".data$tslv_class_table_a"))) _ATL_OBJMAP_ENTRY* table_start = nullptr;
__attribute__((used, section(".data$tslv_class_table_z"))) _ATL_OBJMAP_ENTRY* table_end = nullptr;

}  // namespace

namespace tslv {

_ATL_OBJMAP_ENTRY** ClassTableFirst() { return &table_start + 1; }
_ATL_OBJMAP_ENTRY** ClassTableLast() { return &table_end; }

}  // namespace tslv
