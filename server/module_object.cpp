#include "server/module_object.h"

#include "server/registrar.h"

#include <atomic>

CAtlModule* _pAtlModule = nullptr;

CAtlModule::CAtlModule() {
  cbSize = 0;
  m_nLockCnt = 0;
  _pAtlModule = this;
  if (SUCCEEDED(m_csStaticDataInitAndTypeInfo.Init())) cbSize = sizeof(_ATL_MODULE70);
}

// The count may go below zero (LockServer does not check its callers);
// atomic steps wrap, and so does the value handed back.
LONG CAtlModule::Lock() {
  LONG before = std::atomic_ref(m_nLockCnt).fetch_add(1);
  return static_cast<LONG>(static_cast<ULONG>(before) + 1u);
}

LONG CAtlModule::Unlock() {
  LONG before = std::atomic_ref(m_nLockCnt).fetch_sub(1);
  return static_cast<LONG>(static_cast<ULONG>(before) - 1u);
}

LONG CAtlModule::GetLockCount() { return std::atomic_ref(m_nLockCnt).load(); }

HRESULT CAtlModule::AddCommonRGSReplacements(tslv::Registrar* registrar) {
  return registrar->AddReplacement(u"APPID", u"");
}

void CAtlModule::Term() {
  if (cbSize == 0) return;
  m_csStaticDataInitAndTypeInfo.Term();
  cbSize = 0;
}
