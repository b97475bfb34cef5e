// A seam through which tests make the platform's allocations fail, one at a
// time, to see every caller cope. Nothing in the module arms it.
#ifndef TSLV_PLATFORM_TEST_SEAMS_H_
#define TSLV_PLATFORM_TEST_SEAMS_H_

namespace tslv::test_seams {

// Counts the allocations from now on and makes the n-th of them fail as if
// memory were exhausted (n from 1; 0 only counts). Global memory blocks and
// their growth, task memory, BSTRs and memory streams count, and whatever a
// test routes here itself (its operator new).
void StartCountingAllocations(long fail_at);

// Stops counting and returns how many allocations were counted.
long StopCountingAllocations();

// Counts one allocation; true when it is the one to fail.
bool AllocationFails();

}  // namespace tslv::test_seams

#endif  // TSLV_PLATFORM_TEST_SEAMS_H_
