/*
 * Keeps one process-wide flag that starts out false; being atomic, it can be set and read from
 * different threads without a lock.
 */
#include "server/per_user_registration.h"

#include <atomic>

namespace tslv {
namespace {

std::atomic<bool> g_per_user{false};

}  // namespace

HRESULT AtlSetPerUserRegistration(bool per_user) {
  g_per_user.store(per_user);
  return S_OK;
}

HRESULT AtlGetPerUserRegistration(bool* per_user) {
  if (per_user == nullptr) return E_POINTER;
  *per_user = g_per_user.load();
  return S_OK;
}

}  // namespace tslv
