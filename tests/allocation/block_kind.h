// Which kind of global memory block is behind a memory stream.
#ifndef TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_
#define TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_

#include <tslv/tslv.h>

enum class BlockKind { kFixed, kMoveable, kNone };

// A fixed block's handle is the address of its bytes; a moveable one's is
// not, and locking it counts.
inline BlockKind KindOfStream(IStream* stream) {
  HGLOBAL block = nullptr;
  if (stream == nullptr || FAILED(GetHGlobalFromStream(stream, &block)) || block == nullptr) {
    return BlockKind::kNone;
  }
  void* bytes = GlobalLock(block);
  const bool locked = GlobalFlags(block) != 0;
  GlobalUnlock(block);
  if (bytes == static_cast<void*>(block) && !locked) return BlockKind::kFixed;
  return locked ? BlockKind::kMoveable : BlockKind::kNone;
}

#endif  // TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_
