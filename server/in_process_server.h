// The module object of an in-process server: the module lock count, the
// start and stop of every class, and the exports' work.
#ifndef TSLV_SERVER_IN_PROCESS_SERVER_H_
#define TSLV_SERVER_IN_PROCESS_SERVER_H_

#include <tslv/tslv.h>

#include "server/class_table.h"
#include "server/module_object.h"

extern CAtlComModule _AtlComModule;

template <class T>
class CAtlDllModuleT : public CAtlModule {
 public:
  CAtlDllModuleT() { _AtlComModule.ExecuteObjectMain(true); }
  // CAtlModule's destructor then terminates the module object, which the
  // entry point has normally done already.
  ~CAtlDllModuleT() override { _AtlComModule.ExecuteObjectMain(false); }

  // Attach and the thread notifications change nothing; detach terminates
  // the module object.
  BOOL DllMain(DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_DETACH) Term();
    return TRUE;
  }

  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return AtlComModuleGetClassObject(&_AtlComModule, rclsid, riid, ppv);
  }
};

#endif  // TSLV_SERVER_IN_PROCESS_SERVER_H_
