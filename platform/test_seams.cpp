/*
 * Numbers each allocation while counting is switched on, through three atomics shared by all
 * threads, and reports failure for the one whose number equals the target.
 */
#include "platform/test_seams.h"

#include <atomic>

namespace tslv::test_seams {
namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_count{0};
std::atomic<long> g_fail_at{0};

}  // namespace

void StartCountingAllocations(long fail_at) {
  g_count = 0;
  g_fail_at = fail_at;
  g_counting = true;
}

long StopCountingAllocations() {
  g_counting = false;
  return g_count;
}

bool AllocationFails() {
  if (!g_counting.load(std::memory_order_relaxed)) return false;
  // fetch_add returns the old count, so the first allocation compares as 1 and a target of 0
  // matches none.
  return g_count.fetch_add(1) + 1 == g_fail_at.load();
}

}  // namespace tslv::test_seams
