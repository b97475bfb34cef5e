#include "nothrow_allocations.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> failing{0};

}  // namespace

NothrowAllocationsFail::NothrowAllocationsFail() { ++failing; }
NothrowAllocationsFail::~NothrowAllocationsFail() { --failing; }

// The program's plain nothrow operator new, on the throwing one, so that the
// standard delete frees what it gives.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failing.load() != 0) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
