/*
 * Keeps one atomic count; from 0, a lock returns 1 and the matching unlock 0.
 */
#include "server/module_lock.h"

#include <atomic>

namespace tslv {
namespace {
std::atomic<LONG> lock_count{0};
}  // namespace

LONG ModuleLock() { return lock_count.fetch_add(1) + 1; }
LONG ModuleUnlock() { return lock_count.fetch_sub(1) - 1; }
LONG ModuleLockCount() { return lock_count.load(); }

}  // namespace tslv
