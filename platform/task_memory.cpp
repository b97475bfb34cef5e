// Task memory: what one side allocates and the other frees, on the C heap.
#include <cstdlib>

#include <tslv/platform/memory.h>

#include "platform/test_seams.h"

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  if (tslv::test_seams::AllocationFails()) return nullptr;
  // A request for 0 bytes still gives a distinct pointer the caller frees.
  return std::malloc(cb == 0 ? 1 : cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv == nullptr) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  if (tslv::test_seams::AllocationFails()) return nullptr;
  return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
