// Global memory blocks, fixed and moveable.
//
// Every block's bytes follow a BlockHeader. A fixed block's handle is the
// address of its bytes, which are 16-byte aligned. A moveable block's handle
// points 8 bytes into a separate MoveableRecord, so that handle % 16 tells the
// two kinds apart before anything is read through the handle; the record keeps
// the lock count and the current address of the bytes, which may move while
// the handle stays the same. Nothing here takes a lock: a block is used by
// one thread at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <tslv/platform/memory.h>

#include "platform/test_seams.h"

namespace {

constexpr std::size_t kAlignment = 16;
constexpr std::uintptr_t kMoveableHandleOffset = 8;

// Magic numbers mark live headers and records; freeing clears them, so that a
// stale handle is refused rather than used in most cases.
constexpr std::uint32_t kFixedMagic = 0x46584430;     // "FXD0"
constexpr std::uint32_t kMoveableMagic = 0x4D4F5630;  // "MOV0"
constexpr std::uint64_t kRecordMagic = 0x4D4F565245434F52;
constexpr std::uint32_t kDeadMagic = 0;

struct MoveableRecord;

struct alignas(kAlignment) BlockHeader {
  std::uint32_t magic;
  std::size_t size;       // what GlobalSize reports
  std::size_t capacity;   // bytes usable without moving
  MoveableRecord* owner;  // null for a fixed block
  std::byte* bytes() { return reinterpret_cast<std::byte*>(this + 1); }
};
static_assert(sizeof(BlockHeader) % kAlignment == 0);
// Blocks come from malloc, so that a moveable block grows in place or by
// the allocator's own means (no fresh pages to copy into) where it can.
static_assert(alignof(std::max_align_t) >= kAlignment);

struct alignas(kAlignment) MoveableRecord {
  std::uint64_t magic;
  BlockHeader* block;
  std::uint32_t lock_count;
};
static_assert(kMoveableHandleOffset < sizeof(MoveableRecord));
static_assert(kMoveableHandleOffset % kAlignment != 0);

// The bytes to ask the allocator for a block of `bytes`; 0 when too many.
std::size_t BlockTotal(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(BlockHeader) - kAlignment) {
    return 0;
  }
  return (sizeof(BlockHeader) + bytes + kAlignment - 1) & ~(kAlignment - 1);
}

BlockHeader* AllocateBlock(std::size_t bytes, std::uint32_t magic, MoveableRecord* owner) {
  if (tslv::test_seams::AllocationFails()) return nullptr;
  const std::size_t total = BlockTotal(bytes);
  void* memory = total == 0 ? nullptr : std::malloc(total);
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) BlockHeader{magic, bytes, total - sizeof(BlockHeader), owner};
  return block;
}

void FreeBlock(BlockHeader* block) {
  block->magic = kDeadMagic;
  block->~BlockHeader();
  std::free(block);
}

// A copy of the block with room for `bytes`, keeping the contents that fit;
// the old block is freed only when the copy exists.
BlockHeader* MoveBlock(BlockHeader* old_block, std::size_t bytes) {
  if (old_block->owner != nullptr) {
    // Only the record knows a moveable block's address, so the allocator
    // may move it as it likes; a failure leaves the old block as it was.
    if (tslv::test_seams::AllocationFails()) return nullptr;
    const std::size_t total = BlockTotal(bytes);
    void* memory = total == 0 ? nullptr : std::realloc(old_block, total);
    if (memory == nullptr) return nullptr;
    auto* block = static_cast<BlockHeader*>(memory);
    block->capacity = total - sizeof(BlockHeader);
    return block;
  }
  BlockHeader* block = AllocateBlock(bytes, old_block->magic, old_block->owner);
  if (block == nullptr) return nullptr;
  std::memcpy(block->bytes(), old_block->bytes(), std::min(old_block->size, bytes));
  FreeBlock(old_block);
  return block;
}

void Resize(BlockHeader* block, std::size_t bytes, UINT flags) {
  if ((flags & GMEM_ZEROINIT) != 0 && bytes > block->size) {
    std::memset(block->bytes() + block->size, 0, bytes - block->size);
  }
  block->size = bytes;
}

HGLOBAL HandleOf(MoveableRecord* record) {
  return reinterpret_cast<HGLOBAL>(reinterpret_cast<std::uintptr_t>(record) +
                                   kMoveableHandleOffset);
}

HGLOBAL HandleOf(BlockHeader* fixed_block) {
  return reinterpret_cast<HGLOBAL>(fixed_block->bytes());
}

// What a handle stands for: exactly one of the two is set for a live block.
struct Resolved {
  BlockHeader* fixed_block = nullptr;
  MoveableRecord* record = nullptr;
};

Resolved Resolve(HGLOBAL handle) {
  const auto address = reinterpret_cast<std::uintptr_t>(handle);
  Resolved resolved;
  if (address == 0) return resolved;
  if (address % kAlignment == 0) {
    auto* block = reinterpret_cast<BlockHeader*>(address) - 1;
    if (block->magic == kFixedMagic) resolved.fixed_block = block;
  } else if (address % kAlignment == kMoveableHandleOffset) {
    auto* record = reinterpret_cast<MoveableRecord*>(address - kMoveableHandleOffset);
    if (record->magic == kRecordMagic) resolved.record = record;
  }
  return resolved;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if ((uFlags & GMEM_MOVEABLE) == 0) {
    BlockHeader* block = AllocateBlock(dwBytes, kFixedMagic, nullptr);
    if (block == nullptr) return nullptr;
    if ((uFlags & GMEM_ZEROINIT) != 0) std::memset(block->bytes(), 0, dwBytes);
    return HandleOf(block);
  }
  void* memory =
      ::operator new (sizeof(MoveableRecord), std::align_val_t{kAlignment}, std::nothrow);
  if (memory == nullptr) return nullptr;
  auto* record = new (memory) MoveableRecord{kRecordMagic, nullptr, 0};
  record->block = AllocateBlock(dwBytes, kMoveableMagic, record);
  if (record->block == nullptr) {
    ::operator delete (record, std::align_val_t{kAlignment});
    return nullptr;
  }
  if ((uFlags & GMEM_ZEROINIT) != 0) std::memset(record->block->bytes(), 0, dwBytes);
  return HandleOf(record);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  const Resolved resolved = Resolve(hMem);
  if (resolved.fixed_block != nullptr) {
    BlockHeader* block = resolved.fixed_block;
    if (dwBytes > block->capacity) {
      // The handle is the address, so growing beyond the room the block has
      // changes the handle; only a caller that asked for that gets it.
      if ((uFlags & GMEM_MOVEABLE) == 0) return nullptr;
      block = MoveBlock(block, dwBytes);
      if (block == nullptr) return nullptr;
    }
    Resize(block, dwBytes, uFlags);
    return HandleOf(block);
  }
  if (resolved.record != nullptr) {
    MoveableRecord* record = resolved.record;
    if (dwBytes > record->block->capacity) {
      // A locked block moves only when the caller allows it; it then finds
      // the new address with GlobalLock.
      if (record->lock_count != 0 && (uFlags & GMEM_MOVEABLE) == 0) return nullptr;
      BlockHeader* block = MoveBlock(record->block, dwBytes);
      if (block == nullptr) return nullptr;
      record->block = block;
    }
    Resize(record->block, dwBytes, uFlags);
    return hMem;
  }
  return nullptr;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  const Resolved resolved = Resolve(hMem);
  if (resolved.fixed_block != nullptr) {
    FreeBlock(resolved.fixed_block);
    return nullptr;
  }
  if (resolved.record != nullptr) {
    FreeBlock(resolved.record->block);
    resolved.record->magic = 0;
    resolved.record->~MoveableRecord();
    ::operator delete (resolved.record, std::align_val_t{kAlignment});
    return nullptr;
  }
  return hMem;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  const Resolved resolved = Resolve(hMem);
  if (resolved.fixed_block != nullptr) return resolved.fixed_block->size;
  if (resolved.record != nullptr) return resolved.record->block->size;
  return 0;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  const Resolved resolved = Resolve(hMem);
  if (resolved.fixed_block != nullptr) return resolved.fixed_block->bytes();
  if (resolved.record != nullptr) {
    if (resolved.record->lock_count != std::numeric_limits<std::uint32_t>::max()) {
      ++resolved.record->lock_count;
    }
    return resolved.record->block->bytes();
  }
  return nullptr;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  const Resolved resolved = Resolve(hMem);
  // A fixed block has no lock count: it is never "still locked".
  if (resolved.record == nullptr || resolved.record->lock_count == 0) return FALSE;
  --resolved.record->lock_count;
  return resolved.record->lock_count != 0 ? TRUE : FALSE;
}

UINT GlobalFlags(HGLOBAL hMem) {
  const Resolved resolved = Resolve(hMem);
  if (resolved.fixed_block != nullptr) return 0;
  if (resolved.record != nullptr)
    return std::min<UINT>(resolved.record->lock_count, GMEM_LOCKCOUNT);
  return GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalHandle(LPCVOID pMem) {
  const auto address = reinterpret_cast<std::uintptr_t>(pMem);
  if (address == 0 || address % kAlignment != 0) return nullptr;
  auto* block = reinterpret_cast<BlockHeader*>(address) - 1;
  if (block->magic == kFixedMagic) return HandleOf(block);
  if (block->magic == kMoveableMagic) return HandleOf(block->owner);
  return nullptr;
}
