/*
 * Answers interface queries from a class's table, and keeps the counter with which tests make lock
 * set-ups fail.
 */
#include "server/com_object_root.h"

HRESULT AtlInternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID riid,
                                  void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  const _ATL_INTMAP_ENTRY* found = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    // COM identity needs the same IUnknown pointer every time. An empty table has its null
    // terminator here and yields E_NOINTERFACE below.
    found = entries;
  } else {
    for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid != nullptr; ++entry) {
      if (IsEqualIID(riid, *entry->piid)) {
        found = entry;
        break;
      }
    }
  }
  if (found == nullptr || found->piid == nullptr) return E_NOINTERFACE;
  IUnknown* unknown = found->cast(object);
  unknown->AddRef();
  *ppvObject = unknown;
  return S_OK;
}

namespace tslv::test_seams {
namespace {
std::atomic<int> failing_lock_setups{0};
}  // namespace

void FailNextLockSetups(int n) { failing_lock_setups.store(n); }

bool LockSetupFails() {
  // The common case, no fault asked for, costs one load.
  int left = failing_lock_setups.load(std::memory_order_relaxed);
  while (left > 0) {
    // A failed exchange reloads left, so racing callers never share one failure: after a request
    // for 2, two set-ups fail.
    if (failing_lock_setups.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

}  // namespace tslv::test_seams
