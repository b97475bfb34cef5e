// Which kind of global memory block is behind a memory stream.
#ifndef TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_
#define TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_

#include <tslv/tslv.h>

enum class BlockKind { kFixed, kMoveable, kNone };

// A fixed block's handle is the address of its bytes; a moveable block's
// handle never is (and a moveable block of 0 bytes has no address at all).
inline BlockKind KindOfStream(IStream* stream) {
  HGLOBAL block = nullptr;
  if (stream == nullptr || FAILED(GetHGlobalFromStream(stream, &block)) || block == nullptr) {
    return BlockKind::kNone;
  }
  void* bytes = GlobalLock(block);
  if (bytes != nullptr) GlobalUnlock(block);
  return bytes == static_cast<void*>(block) ? BlockKind::kFixed : BlockKind::kMoveable;
}

#endif  // TSLV_TESTS_ALLOCATION_BLOCK_KIND_H_
