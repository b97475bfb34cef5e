// The program's operator new and delete, routed through the platform's
// allocation seam, so that a test can make any allocation of the component
// fail in turn: std::vector's, the class object's, the instances'.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/test_seams.h"

namespace {

// Replaces the global operator new and delete so that a test seam can refuse any allocation. Each
// form of new ends in Allocate, which asks the seam before it takes memory from malloc or
// aligned_alloc. The throwing forms go through AllocateOrThrow, which turns a null into
// std::bad_alloc, while the nothrow forms hand the null to their caller. Each form of delete calls
// std::free, which accepts memory from both sources, so the deletes can ignore size and alignment.
void* Allocate(std::size_t size, std::size_t alignment) {
  if (tslv::test_seams::AllocationFails()) return nullptr;
  // malloc(0) may return null, which the callers would take for a failure, while operator new owes
  // a non-null pointer even for size 0.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at
  // alignment 32 become (40 + 31) / 32 * 32 = 64.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* memory = Allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Keeps the forms without an align_val_t on the malloc branch of Allocate.
constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
