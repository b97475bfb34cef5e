// The module's static set-up in its fixed order, and the two exports that
// hand out class objects and answer whether the module may be unloaded.
// Objects defined here are built in the order they appear and destroyed in
// reverse when the module is unloaded or the process ends.
#include "server/module_setup.h"

#include <tslv/tslv.h>

#include "server/allocation_setting.h"
#include "server/entry_point.h"

namespace {

// Steps of the set-up that build no object of their own.
struct AllocationSettingReader {
  AllocationSettingReader() { tslv::ReadAllocationSetting(); }
};
// Built last, so torn down first: the detach reaches the module object
// before that object's destructor, at unload and at process exit alike.
struct EntryPointConnector {
  EntryPointConnector() { tslv::AttachProcess(); }
  ~EntryPointConnector() { tslv::DetachProcess(); }
};

}  // namespace

CAtlBaseModule _AtlBaseModule(tslv::ThisModuleInstance());
// The classes' entries are in the table before any of this runs: the
// linker put them there.
CAtlComModule _AtlComModule(tslv::ThisModuleInstance(), tslv::ClassTableFirst(),
                            tslv::ClassTableLast());
// Before the module object: no instance may exist before the flags that
// initRead uses are settled.
static const AllocationSettingReader allocation_setting_reader;
TSLVModule _AtlModule;
static const EntryPointConnector entry_point_connector;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
