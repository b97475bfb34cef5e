// The module's class table and the records the module builds at load
// besides the module object: the base module record (where the module and
// its resources are) and the COM module record (the class table and its
// lock), with the class-object lookup that works on the latter.
//
// The module never names its classes. Each class puts its entry into the
// table from its own file with OBJECT_ENTRY_AUTO, which places a pointer to
// the entry in a section of its own; the linker gathers those pointers into
// one array, whose bounds the build's system-specific file provides.
#ifndef TSLV_SERVER_CLASS_TABLE_H_
#define TSLV_SERVER_CLASS_TABLE_H_

#include <tslv/tslv.h>

#include "server/com_creator.h"
#include "server/com_object_root.h"

struct _ATL_BASE_MODULE70 {
  UINT cbSize;
  HINSTANCE m_hInst;
  HINSTANCE m_hInstResource;  // where the registrar script and type library are
  CComCriticalSection m_csResource;
};

class CAtlBaseModule : public _ATL_BASE_MODULE70 {
 public:
  explicit CAtlBaseModule(HINSTANCE instance);
  CAtlBaseModule(const CAtlBaseModule&) = delete;
  CAtlBaseModule& operator=(const CAtlBaseModule&) = delete;
  ~CAtlBaseModule();
};

struct _ATL_CATMAP_ENTRY;

// One class the module can create.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CLASSOBJECTCREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;  // the cached class object; null until first asked for
  LPCOLESTR (*pfnGetObjectDescription)();
  const _ATL_CATMAP_ENTRY* (*pfnGetCategoryMap)();
  void (*pfnObjectMain)(bool bStarting);
};

// Puts class's entry into the module's class table: its identifier, its
// registration function, its class-object and instance creators and its
// start/stop hook. It has no description and no category map.
#define OBJECT_ENTRY_AUTO(clsid, class)                    \
  _ATL_OBJMAP_ENTRY class##_class_table_entry = {          \
      &clsid,                                              \
      &class ::UpdateRegistry,                             \
      &class ::_ClassFactoryCreatorClass::CreateInstance,  \
      &class ::_CreatorClass::CreateInstance,              \
      nullptr,                                             \
      nullptr,                                             \
      nullptr,                                             \
      &class ::ObjectMain};                                \
  __attribute__((used, section(TSLV_CLASS_TABLE_SECTION))) \
  _ATL_OBJMAP_ENTRY* class##_class_table_slot = &class##_class_table_entry

namespace tslv {

// The slots the linker gathered, [first, last). A slot may be null (the
// linker may pad between them); every other slot names one class's entry.
_ATL_OBJMAP_ENTRY** ClassTableFirst();
_ATL_OBJMAP_ENTRY** ClassTableLast();

}  // namespace tslv

struct _ATL_COM_MODULE70 {
  UINT cbSize;  // non-zero from the lock's set-up until termination
  HINSTANCE m_hInstTypeLib;
  _ATL_OBJMAP_ENTRY** m_ppAutoObjMapFirst;  // the class table's slots, [first, last)
  _ATL_OBJMAP_ENTRY** m_ppAutoObjMapLast;
  CComCriticalSection m_csObjMap;  // taken only to make a class object
};

class CAtlComModule : public _ATL_COM_MODULE70 {
 public:
  CAtlComModule(HINSTANCE type_library_module, _ATL_OBJMAP_ENTRY** first, _ATL_OBJMAP_ENTRY** last);
  CAtlComModule(const CAtlComModule&) = delete;
  CAtlComModule& operator=(const CAtlComModule&) = delete;
  ~CAtlComModule() { Term(); }

  // Calls every class's start/stop hook.
  void ExecuteObjectMain(bool starting);

  // Releases the cached class objects and removes the lock, once.
  void Term();
};

// Finds rclsid in the class table, makes its class object the first time
// (once, however many threads ask together) and asks it for riid.
// CLASS_E_CLASSNOTAVAILABLE for a class the table does not hold.
HRESULT AtlComModuleGetClassObject(_ATL_COM_MODULE70* module, REFCLSID rclsid, REFIID riid,
                                   void** ppv);

#endif  // TSLV_SERVER_CLASS_TABLE_H_
