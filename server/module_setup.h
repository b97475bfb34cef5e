// The module's process-wide objects, built at load in this order and torn
// down at unload in reverse: the base module record, the COM module record
// with the class table, the allocation setting, the module object.
#ifndef TSLV_SERVER_MODULE_SETUP_H_
#define TSLV_SERVER_MODULE_SETUP_H_

#include "server/class_table.h"
#include "server/in_process_server.h"

class TSLVModule : public CAtlDllModuleT<TSLVModule> {};

extern CAtlBaseModule _AtlBaseModule;
extern CAtlComModule _AtlComModule;
extern TSLVModule _AtlModule;

#endif  // TSLV_SERVER_MODULE_SETUP_H_
