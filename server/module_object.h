// The module object's base: what keeps the module loaded. Instances and the class
// object reach its lock count through one process-wide pointer.
#ifndef TSLV_SERVER_MODULE_OBJECT_H_
#define TSLV_SERVER_MODULE_OBJECT_H_

#include <tslv/tslv.h>

#include "server/com_object_root.h"

namespace tslv {
class Registrar;
}

struct _ATL_MODULE70 {
  UINT cbSize;  // non-zero from the lock's set-up until termination
  LONG m_nLockCnt;
  CComCriticalSection m_csStaticDataInitAndTypeInfo;
};

class CAtlModule : public _ATL_MODULE70 {
 public:
  // Counts from 0 and becomes the module object the process-wide pointer
  // names. A lock that cannot be set up leaves the size word 0 and is not
  // reported: the module works without it.
  CAtlModule();
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;
  virtual ~CAtlModule() { Term(); }

  // The module lock count, changed atomically; each returns the new value.
  virtual LONG Lock();
  virtual LONG Unlock();
  virtual LONG GetLockCount();
  // The replacements every registrar script of the module may use.
  virtual HRESULT AddCommonRGSReplacements(tslv::Registrar* registrar);

  // Removes the lock. Asked for twice at unload, by the entry point and by
  // the destructor; only the first does anything.
  void Term();
};

extern CAtlModule* _pAtlModule;

#endif  // TSLV_SERVER_MODULE_OBJECT_H_
