// Seams through which tests reach failures that nothing outside the module
// can provoke. Nothing in the module sets them.
#ifndef TSLV_SERVER_TEST_SEAMS_H_
#define TSLV_SERVER_TEST_SEAMS_H_

#include <tslv/tslv.h>

namespace tslv::test_seams {

// The next n lock set-ups fail as if the system had no memory for them.
void FailNextLockSetups(int n);

// True when a lock set-up is to fail; each true answer uses up one.
bool LockSetupFails();

// Puts the allocation flags where the next setting read must move them from.
void SetAllocationFlags(UINT flags);

}  // namespace tslv::test_seams

#endif  // TSLV_SERVER_TEST_SEAMS_H_
