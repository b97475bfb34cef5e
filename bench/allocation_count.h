// Counts the heap allocations a program makes through operator new, so that
// a benchmark can report how many its loop makes.
#ifndef TSLV_BENCH_ALLOCATION_COUNT_H_
#define TSLV_BENCH_ALLOCATION_COUNT_H_

#include <cstdint>

// Allocations through operator new since the program started.
std::int64_t AllocationsSoFar();

#endif  // TSLV_BENCH_ALLOCATION_COUNT_H_
