// Global memory blocks, memory streams and task memory of the platform layer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/com_ptr.h>
#include <tslv/platform/memory.h>

#include "test_stream.h"

namespace {

using Bytes = std::vector<BYTE>;

// Wraps a plain number in the union that Seek takes by value. Setting QuadPart fills all 64 bits,
// so a negative offset keeps its sign.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

ULARGE_INTEGER Count(ULONGLONG value) {
  ULARGE_INTEGER count;
  count.QuadPart = value;
  return count;
}

// Makes a block of exactly the given size and copies the bytes in under a lock. The lock is given
// back, so the caller gets the block with a lock count of 0. The caller owns the block, unless it
// hands it to a stream made with delete-on-release TRUE. A failed allocation comes back as null.
HGLOBAL BlockWith(UINT flags, const Bytes& bytes) {
  HGLOBAL block = GlobalAlloc(flags, bytes.size());
  if (block == nullptr) return nullptr;
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// Copies the block out at the size GlobalSize reports, so comparing the result checks size and
// contents together. Its own lock and unlock balance, which leaves the lock count as it was.
Bytes BlockBytes(HGLOBAL block) {
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  Bytes contents(bytes, bytes + GlobalSize(block));
  GlobalUnlock(block);
  return contents;
}

using tslv::ComPtr;

// A move of zero from the current position changes nothing and reports where the stream stands.
ULONGLONG PositionOf(IStream* stream) {
  ULARGE_INTEGER position{};
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
  return position.QuadPart;
}

// STATFLAG_NONAME asks for no name, so there is no string to free afterwards.
ULONGLONG SizeOf(IStream* stream) {
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  return stat.cbSize.QuadPart;
}

// The whole stream, read from its start; the position is left at the end.
Bytes ContentsOf(IStream* stream) {
  // The size comes from Stat and is then used as the read request, so the count check below also
  // proves that Stat and Read agree on where the stream ends.
  Bytes contents(SizeOf(stream));
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ULONG read = 0;
  EXPECT_EQ(stream->Read(contents.data(), static_cast<ULONG>(contents.size()), &read), S_OK);
  EXPECT_EQ(read, contents.size());
  return contents;
}

// A stream that owns a new moveable block holding `bytes`, positioned at 0.
void MakeStream(const Bytes& bytes, ComPtr<IStream>& stream) {
  // The stream is handed back through a parameter because the ASSERT_ macros need a function that
  // returns void. A failure here leaves only this function; the calling test runs on.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
  if (bytes.empty()) return;
  ULONG written = 0;
  ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
  ASSERT_EQ(written, bytes.size());
  // The write left the position behind its last byte, so it is put back for the test to start at
  // 0.
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
}

// ---- Global memory blocks ----

TEST(GlobalMemoryTest, FixedBlockHandleIsItsAddress) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), static_cast<void*>(block));
  EXPECT_EQ(GlobalSize(block), 24u);
  EXPECT_EQ(GlobalFlags(block), 0u);  // fixed blocks keep no lock count
  // With no lock count to lower, unlocking reports FALSE, the same answer a moveable block gives
  // once its count is 0.
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GlobalHandle(block), block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

// A moveable block's handle is distinct from its address, so the address has to be asked for with
// GlobalLock and can be turned back into the handle with GlobalHandle. Two locks give one address
// and a count of 2; the unlocks take it to 1 (nonzero result), then to 0 (FALSE), where it stays.
TEST(GlobalMemoryTest, MoveableBlockCountsLocks) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalFlags(block), 0u);
  void* address = GlobalLock(block);
  ASSERT_NE(address, nullptr);
  EXPECT_NE(address, static_cast<void*>(block));
  EXPECT_EQ(GlobalLock(block), address);
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(address), block);
  EXPECT_NE(GlobalUnlock(block), FALSE);  // still locked once
  EXPECT_EQ(GlobalFlags(block), 1u);
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GlobalFlags(block), 0u);
  EXPECT_EQ(GlobalUnlock(block), FALSE);  // not locked: the count stays 0
  EXPECT_EQ(GlobalFlags(block), 0u);
  EXPECT_EQ(GlobalSize(block), 24u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, ZeroInitAndEmptyBlocks) {
  // GPTR asks for a zeroed fixed block and GHND for a zeroed moveable one, so both kinds go
  // through the same checks.
  for (UINT flags : {GPTR, GHND}) {
    SCOPED_TRACE(flags);
    HGLOBAL block = GlobalAlloc(flags, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockBytes(block), Bytes(100, 0));
    EXPECT_EQ(GlobalFree(block), nullptr);

    // The mask keeps just the kind of block: GPTR becomes 0, which is GMEM_FIXED, and GHND becomes
    // GMEM_MOVEABLE.
    HGLOBAL empty = GlobalAlloc(flags & GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    // An empty block still has an address, so a null from GlobalLock can be taken as failure even
    // at size 0.
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    EXPECT_EQ(GlobalFree(empty), nullptr);
  }
}

TEST(GlobalMemoryTest, FixedBlockMovesOnlyWhenAllowed) {
  HGLOBAL block = BlockWith(GMEM_FIXED, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_NE(block, nullptr);

  // Shrinking happens in place, so the handle, which is also the address, stays valid.
  EXPECT_EQ(GlobalReAlloc(block, 4, GMEM_FIXED), block);
  EXPECT_EQ(BlockBytes(block), (Bytes{1, 2, 3, 4}));
  // The last four bytes held 5, 6, 7, 8 before the shrink. GMEM_ZEROINIT must clear them as newly
  // gained bytes, though they lie in room the block already had.
  EXPECT_EQ(GlobalReAlloc(block, 8, GMEM_ZEROINIT), block);  // back within its room
  EXPECT_EQ(BlockBytes(block), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));

  // A megabyte does not fit in place, and without GMEM_MOVEABLE the block may not go elsewhere, as
  // that would change its handle. The call gives null and the old block is still the caller's.
  EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_FIXED), nullptr);
  EXPECT_EQ(GlobalSize(block), 8u);  // untouched by the refusal
  EXPECT_EQ(BlockBytes(block), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));

  // For a fixed block GMEM_MOVEABLE is leave to move, not a change of kind. The handle may differ
  // afterwards, so everything below uses the returned one.
  HGLOBAL moved = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalLock(moved), static_cast<void*>(moved));  // still a fixed block
  const Bytes grown = BlockBytes(moved);
  ASSERT_EQ(grown.size(), 1u << 20);
  // Four old bytes survive the move, and the fifth is the first of the zeroed growth.
  EXPECT_EQ(Bytes(grown.begin(), grown.begin() + 5), (Bytes{1, 2, 3, 4, 0}));
  EXPECT_EQ(grown.back(), 0);
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemoryTest, MoveableBlockKeepsItsHandle) {
  HGLOBAL block = BlockWith(GMEM_MOVEABLE, {9, 8, 7});
  ASSERT_NE(block, nullptr);
  // Unlocked, a moveable block may be placed elsewhere without the flag, because its handle does
  // not depend on its address.
  EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_FIXED), block);
  EXPECT_EQ(GlobalSize(block), 1u << 20);
  EXPECT_EQ(BlockBytes(block)[2], 7);

  // Locked, it grows only when allowed to move, and is found anew with GlobalLock.
  GlobalLock(block);
  // A held lock means someone may be using the address, so growth that could move the block is
  // refused and the size stays at one megabyte.
  EXPECT_EQ(GlobalReAlloc(block, 2 << 20, GMEM_FIXED), nullptr);
  EXPECT_EQ(GlobalSize(block), 1u << 20);
  EXPECT_EQ(GlobalReAlloc(block, 2 << 20, GMEM_MOVEABLE), block);
  // Reallocation keeps the lock taken before it. The next GlobalLock raises the count to 2, which
  // is why two unlocks follow.
  EXPECT_EQ(GlobalFlags(block), 1u);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(GlobalHandle(bytes), block);
  GlobalUnlock(block);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, InvalidHandlesFailSafely) {
  // None of these values came from GlobalAlloc. Each function has its own way to say so: a size of
  // 0, a null address, FALSE, or GMEM_INVALID_HANDLE.
  for (std::uintptr_t value :
       {std::uintptr_t{0}, std::uintptr_t{1}, std::uintptr_t{0x1003}, std::uintptr_t{0x100C}}) {
    SCOPED_TRACE(value);
    auto handle = reinterpret_cast<HGLOBAL>(value);
    EXPECT_EQ(GlobalSize(handle), 0u);
    EXPECT_EQ(GlobalLock(handle), nullptr);
    EXPECT_EQ(GlobalUnlock(handle), FALSE);
    EXPECT_EQ(GlobalFlags(handle), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(handle, 16, GMEM_MOVEABLE), nullptr);
    // GlobalFree gives back the handle it could not free; null would mean success.
    EXPECT_EQ(GlobalFree(handle), handle);
    EXPECT_EQ(GlobalHandle(handle), nullptr);
  }
}

// ---- Task memory ----

TEST(TaskMemoryTest, AllocateReallocateFree) {
  void* empty = CoTaskMemAlloc(0);
  // A request for no bytes still yields a pointer, which has to be freed like any other.
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);

  // Reallocating null acts as a plain allocation.
  auto* bytes = static_cast<BYTE*>(CoTaskMemRealloc(nullptr, 3));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(bytes, "\x01\x02\x03", 3);
  // Growth may move the memory, so the old pointer is replaced by the result. The first three
  // bytes must come along.
  bytes = static_cast<BYTE*>(CoTaskMemRealloc(bytes, 1 << 16));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(CoTaskMemRealloc(bytes, 0), nullptr);  // frees it
  CoTaskMemFree(nullptr);
}

// ---- Memory streams ----

TEST(MemoryStreamTest, ReadDeliversWhatRemains) {
  ComPtr<IStream> stream;
  MakeStream({1, 2, 3}, stream);
  BYTE buffer[8] = {};
  // Starts at a value no read here can give, so the check shows that the call wrote the count.
  ULONG read = 99;
  EXPECT_EQ(stream->Read(buffer, 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  // Eight bytes are asked for and one is left. A short read is still S_OK, so the count is the one
  // sign of the end.
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Read(buffer, 8, nullptr), S_OK);

  // A position past the end is allowed. Reading there delivers nothing and leaves the position at
  // 100 instead of pulling it back to 3.
  ASSERT_EQ(stream->Seek(Offset(100), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(PositionOf(stream.get()), 100u);
  EXPECT_EQ(SizeOf(stream.get()), 3u);  // seeking and reading do not grow it
}

TEST(MemoryStreamTest, Seek) {
  constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
  constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
  // Ten bytes, position 4 before each seek.
  struct Case {
    DWORD origin;
    LONGLONG offset;
    HRESULT result;
    // Where the stream stands afterwards; for a refused seek this is the 4 it started from.
    ULONGLONG position;
  };
  // A target below 0 is refused: from position 4, -5 would give -1, and from the end of ten bytes
  // so would -11. A target past the end is accepted, as 4 + 10 = 14 shows. The kMin row checks
  // that a huge negative step does not wrap round to a valid position, and the last two rows use
  // origins that do not exist.
  const Case cases[] = {
      {STREAM_SEEK_SET, 0, S_OK, 0},
      {STREAM_SEEK_SET, 7, S_OK, 7},
      {STREAM_SEEK_SET, 25, S_OK, 25},
      {STREAM_SEEK_SET, -1, STG_E_SEEKERROR, 4},
      {STREAM_SEEK_SET, kMax, S_OK, static_cast<ULONGLONG>(kMax)},
      {STREAM_SEEK_CUR, 0, S_OK, 4},
      {STREAM_SEEK_CUR, -4, S_OK, 0},
      {STREAM_SEEK_CUR, -5, STG_E_SEEKERROR, 4},
      {STREAM_SEEK_CUR, 10, S_OK, 14},
      {STREAM_SEEK_CUR, kMin, STG_E_SEEKERROR, 4},
      {STREAM_SEEK_END, 0, S_OK, 10},
      {STREAM_SEEK_END, -10, S_OK, 0},
      {STREAM_SEEK_END, -11, STG_E_SEEKERROR, 4},
      {STREAM_SEEK_END, 5, S_OK, 15},
      {3, 0, STG_E_INVALIDFUNCTION, 4},
      {0xFFFFFFFF, 1, STG_E_INVALIDFUNCTION, 4},
  };
  ComPtr<IStream> stream;
  MakeStream(Bytes(10, 0xAB), stream);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << " offset " << c.offset);
    // Each case starts from 4 again, so the result of one does not carry into the next.
    ASSERT_EQ(stream->Seek(Offset(4), STREAM_SEEK_SET, nullptr), S_OK);
    // A marker value: a refused seek must leave the caller's variable as it was.
    ULARGE_INTEGER reported = Count(12345);
    EXPECT_EQ(stream->Seek(Offset(c.offset), c.origin, &reported), c.result);
    EXPECT_EQ(reported.QuadPart, SUCCEEDED(c.result) ? c.position : 12345u);
    EXPECT_EQ(PositionOf(stream.get()), c.position);
  }
}

TEST(MemoryStreamTest, WriteOverwritesGrowsAndZeroFillsGaps) {
  ComPtr<IStream> stream;
  MakeStream({1, 2, 3, 4}, stream);
  ULONG written = 0;
  ASSERT_EQ(stream->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Write("\x11\x12", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 0x11, 0x12, 4}));

  // Position 3 of 4 bytes: the first byte written replaces the 4, the second extends the stream to
  // 5.
  ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Write("\x21\x22", 2, nullptr), S_OK);
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 0x11, 0x12, 0x21, 0x22}));

  // Three past the end of 5 bytes is position 8. The one byte written goes there, the position
  // becomes 9, and bytes 5 to 7 read as zero.
  ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_END, nullptr), S_OK);
  EXPECT_EQ(stream->Write("\x31", 1, &written), S_OK);
  EXPECT_EQ(PositionOf(stream.get()), 9u);
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 0x11, 0x12, 0x21, 0x22, 0, 0, 0, 0x31}));

  // Bytes cut off by SetSize do not come back when the stream grows again.
  ASSERT_EQ(stream->SetSize(Count(2)), S_OK);
  ASSERT_EQ(stream->Seek(Offset(4), STREAM_SEEK_SET, nullptr), S_OK);
  // The gap at indexes 2 and 3 held 0x12 and 0x21 before the cut, so stale bytes would show up
  // here.
  EXPECT_EQ(stream->Write("\x41", 1, nullptr), S_OK);
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 0x11, 0, 0, 0x41}));

  // Writing nothing past the end changes nothing.
  ASSERT_EQ(stream->Seek(Offset(50), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Write("", 0, &written), S_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(SizeOf(stream.get()), 5u);
}

TEST(MemoryStreamTest, SetSizeKeepsPosition) {
  ComPtr<IStream> stream;
  MakeStream({1, 2, 3, 4, 5, 6}, stream);
  ASSERT_EQ(stream->Seek(Offset(5), STREAM_SEEK_SET, nullptr), S_OK);
  // The cut leaves the position at 5, now two past the end, where later calls must cope with it.
  EXPECT_EQ(stream->SetSize(Count(3)), S_OK);
  EXPECT_EQ(PositionOf(stream.get()), 5u);
  EXPECT_EQ(SizeOf(stream.get()), 3u);
  EXPECT_EQ(stream->SetSize(Count(6)), S_OK);
  // The bytes 4, 5 and 6 that were cut off come back as zeros.
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 2, 3, 0, 0, 0}));
}

TEST(MemoryStreamTest, Stat) {
  ComPtr<IStream> stream;
  MakeStream(Bytes(300, 7), stream);
  for (DWORD flag : {DWORD{STATFLAG_NONAME}, DWORD{STATFLAG_DEFAULT}}) {
    STATSTG stat;
    // Filled with junk first, so a field the call did not set would fail the checks. The name must
    // be null in both modes, which leaves the caller nothing to free.
    std::memset(&stat, 0xCC, sizeof stat);
    EXPECT_EQ(stream->Stat(&stat, flag), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 300u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.pwcsName, nullptr);
  }
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NOOPEN), STG_E_INVALIDFLAG);
  EXPECT_EQ(stream->Stat(&stat, 7), STG_E_INVALIDFLAG);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST(MemoryStreamTest, RefusesNullPointersAndRegionLocks) {
  ComPtr<IStream> stream;
  MakeStream({1, 2}, stream);
  ULONG count = 99;
  EXPECT_EQ(stream->Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
  // The count is set to 0 even though the call was refused, so a caller that looks only at the
  // count is not misled.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->Write(nullptr, 1, &count), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->CopyTo(nullptr, Count(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
  // None of the refused calls may have moved the position or changed the size.
  EXPECT_EQ(PositionOf(stream.get()), 0u);
  EXPECT_EQ(SizeOf(stream.get()), 2u);

  EXPECT_EQ(stream->Commit(0), S_OK);
  EXPECT_EQ(stream->Revert(), S_OK);
  EXPECT_EQ(stream->LockRegion(Count(0), Count(1), 0), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->UnlockRegion(Count(0), Count(1), 0), STG_E_INVALIDFUNCTION);
}

TEST(MemoryStreamTest, QueryInterface) {
  ComPtr<IStream> stream;
  MakeStream({}, stream);
  for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
    void* answer = nullptr;
    EXPECT_EQ(stream->QueryInterface(*iid, &answer), S_OK);
    // All three interfaces are answered with one and the same pointer.
    EXPECT_EQ(answer, static_cast<void*>(stream.get()));
    EXPECT_EQ(stream->Release(), 1u);  // the reference the answer added
  }
  // Starts non-null, pointing at itself, so that the refusal can be seen to clear it.
  void* answer = &answer;
  EXPECT_EQ(stream->QueryInterface(IID_IClassFactory, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(stream->QueryInterface(IID_IStream, nullptr), E_POINTER);
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
}

TEST(MemoryStreamTest, CopyToReadsFromPositionAndReportsBoth) {
  ComPtr<IStream> stream;
  MakeStream({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, stream);
  TestStream host;
  ULARGE_INTEGER read = Count(99);
  ULARGE_INTEGER written = Count(99);
  // From position 3, four bytes are copied, 3 to 6, and the source's own position moves on to 7.
  ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->CopyTo(&host, Count(4), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 4u);
  EXPECT_EQ(written.QuadPart, 4u);
  EXPECT_EQ(host.bytes_, (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(PositionOf(stream.get()), 7u);

  // The largest possible count means all that remains, here three bytes. Added to position 7 it
  // would overflow, so it has to be cut to what is left.
  EXPECT_EQ(stream->CopyTo(&host, Count(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(host.bytes_, (Bytes{3, 4, 5, 6, 7, 8, 9}));

  EXPECT_EQ(stream->CopyTo(&host, Count(5), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 0u);
  EXPECT_EQ(written.QuadPart, 0u);

  // A destination that takes part of the bytes: both counts, and its result.
  TestStream small;
  // This destination takes two bytes of a write and answers with the result set below.
  small.write_limit = 2;
  small.short_write_result = STG_E_MEDIUMFULL;
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->CopyTo(&small, Count(5), &read, &written), STG_E_MEDIUMFULL);
  // All five bytes were read from the source although only two were taken, so the two counts
  // differ.
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 2u);
  EXPECT_EQ(small.bytes_, (Bytes{0, 1}));
}

TEST(MemoryStreamTest, CopyToItselfAppendsAfterTheRead) {
  ComPtr<IStream> stream;
  MakeStream({1, 2, 3, 4}, stream);
  ASSERT_EQ(stream->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER read{};
  ULARGE_INTEGER written{};
  // Source and destination share one position here. Reading 2 and 3 moves it from 1 to 3, and the
  // write starts there: it replaces the 4 and adds one byte, ending at position 5.
  EXPECT_EQ(stream->CopyTo(stream.get(), Count(2), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 2u);
  EXPECT_EQ(written.QuadPart, 2u);
  EXPECT_EQ(PositionOf(stream.get()), 5u);
  EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 2, 3, 2, 3}));
}

TEST(MemoryStreamTest, CopyToCloneThatGrowsTheSharedBlock) {
  // The block holds exactly its bytes, so the copy must grow (and may move)
  // the block while its bytes are the source.
  Bytes bytes(4096);
  // A varied pattern, so bytes copied from a wrong or outdated place would most likely differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(BlockWith(GMEM_FIXED, bytes), TRUE, stream.put()), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.put()), S_OK);
  // The clone stands at 4096 while the original stays at 0, so the copy doubles the shared bytes
  // to 8192.
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_END, nullptr), S_OK);
  ULARGE_INTEGER written{};
  EXPECT_EQ(stream->CopyTo(clone.get(), Count(bytes.size()), nullptr, &written), S_OK);
  EXPECT_EQ(written.QuadPart, bytes.size());
  Bytes expected = bytes;
  expected.insert(expected.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(ContentsOf(stream.get()), expected);
}

TEST(MemoryStreamTest, CloneSharesBytesWithItsOwnPosition) {
  ComPtr<IStream> stream;
  MakeStream({1, 2, 3, 4}, stream);
  ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  // A raw pointer, so the test can release the clone itself and check the count that Release
  // returns.
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  EXPECT_EQ(PositionOf(clone), 2u);
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_END, nullptr), S_OK);
  EXPECT_EQ(clone->Write("\x05\x06", 2, nullptr), S_OK);
  EXPECT_EQ(PositionOf(stream.get()), 2u);
  EXPECT_EQ(SizeOf(stream.get()), 6u);
  HGLOBAL from_stream = nullptr;
  HGLOBAL from_clone = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(stream.get(), &from_stream), S_OK);
  EXPECT_EQ(GetHGlobalFromStream(clone, &from_clone), S_OK);
  EXPECT_EQ(from_stream, from_clone);

  // The block outlives the stream it was made with while the clone lives.
  EXPECT_EQ(stream.detach()->Release(), 0u);
  EXPECT_EQ(ContentsOf(clone), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(clone->Release(), 0u);
}

TEST(MemoryStreamTest, ByteAtATimeWritesGrowGeometrically) {
  // Large enough that growing the block by a small fixed step, with a copy each time, would make
  // the test very slow.
  constexpr ULONG kCount = 10'000'000;
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
  for (ULONG i = 0; i < kCount; ++i) {
    // 251 does not divide a power of two, so the pattern does not repeat in step with block sizes
    // of that kind.
    const auto byte = static_cast<BYTE>(i % 251);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(&byte, 1, &written), S_OK);
    ASSERT_EQ(written, 1u);
  }
  EXPECT_EQ(SizeOf(stream.get()), kCount);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
  // The block may hold spare room beyond the stream's end, so its size is a lower bound check and
  // the exact length comes from Stat.
  EXPECT_GE(GlobalSize(block), kCount);
  // Samples the start, both sides of the pattern's first wrap (250 gives 250, 251 gives 0), the
  // middle and the last byte.
  for (ULONG i : {0u, 250u, 251u, kCount / 2, kCount - 1}) {
    BYTE byte = 0;
    ASSERT_EQ(stream->Seek(Offset(i), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Read(&byte, 1, nullptr), S_OK);
    EXPECT_EQ(byte, i % 251) << i;
  }
}

// ---- Streams and their blocks ----

TEST(StreamOnHGlobalTest, StartsWithTheBlocksBytes) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    SCOPED_TRACE(flags);
    HGLOBAL block = BlockWith(flags, {5, 6, 7});
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, stream.put()), S_OK);
    EXPECT_EQ(PositionOf(stream.get()), 0u);
    EXPECT_EQ(ContentsOf(stream.get()), (Bytes{5, 6, 7}));
    HGLOBAL found = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream.get(), &found), S_OK);
    EXPECT_EQ(found, block);
  }
}

TEST(StreamOnHGlobalTest, OwnedBlockFollowsGrowth) {
  // A fixed block's handle is its address, so growth gives a new handle.
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    SCOPED_TRACE(flags);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(BlockWith(flags, {1, 2}), TRUE, stream.put()), S_OK);
    ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_END, nullptr), S_OK);
    const Bytes tail(10000, 0x5A);
    ASSERT_EQ(stream->Write(tail.data(), static_cast<ULONG>(tail.size()), nullptr), S_OK);
    // Fetched after the write, since a handle noted before it could be out of date for a fixed
    // block. Two bytes plus 10000 make 10002, so the last index is 10001.
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
    ASSERT_GE(GlobalSize(block), 10002u);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[10001], 0x5A);
    GlobalUnlock(block);
  }
}

TEST(StreamOnHGlobalTest, NewBlockIsMoveableEmptyAndGoesWithTheStream) {
  // Leak checking shows the block made here is freed even without delete-on-release.
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, stream.put()), S_OK);
  EXPECT_EQ(SizeOf(stream.get()), 0u);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalFlags(block) & GMEM_INVALID_HANDLE, 0u);
  EXPECT_NE(GlobalLock(block), static_cast<void*>(block));  // a moveable block
  GlobalUnlock(block);
  // The stream's own block can grow from empty even with delete-on-release FALSE, unlike a
  // caller's block passed with FALSE.
  EXPECT_EQ(stream->Write("\x01", 1, nullptr), S_OK);
}

TEST(StreamOnHGlobalTest, BlockNotOwnedIsNeverResizedOrFreed) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    SCOPED_TRACE(flags);
    HGLOBAL block = BlockWith(flags, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(block, nullptr);
    {
      // The inner scope ends the stream before the block is looked at again and freed; with FALSE,
      // freeing it stays with the test.
      ComPtr<IStream> stream;
      ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, stream.put()), S_OK);
      // Noted so that the check after all the writes and size changes can prove the block did not
      // move.
      const void* address = GlobalLock(block);
      GlobalUnlock(block);

      ASSERT_EQ(stream->Seek(Offset(6), STREAM_SEEK_SET, nullptr), S_OK);
      ULONG written = 0;
      // Two of the four bytes fit between position 6 and the end at 8. They are written and
      // counted, and the result tells that the rest were not.
      EXPECT_EQ(stream->Write("\xA1\xA2\xA3\xA4", 4, &written), STG_E_MEDIUMFULL);
      EXPECT_EQ(written, 2u);
      EXPECT_EQ(PositionOf(stream.get()), 8u);
      EXPECT_EQ(stream->Write("\xB1", 1, &written), STG_E_MEDIUMFULL);
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(stream->SetSize(Count(9)), STG_E_MEDIUMFULL);
      // Past the end of a block that may not grow, nothing is written and the size stays 8.
      ASSERT_EQ(stream->Seek(Offset(20), STREAM_SEEK_SET, nullptr), S_OK);
      EXPECT_EQ(stream->Write("\xC1", 1, &written), STG_E_MEDIUMFULL);
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(SizeOf(stream.get()), 8u);

      // Shrinking and growing within the block only moves the stream's end.
      EXPECT_EQ(stream->SetSize(Count(3)), S_OK);
      EXPECT_EQ(SizeOf(stream.get()), 3u);
      EXPECT_EQ(stream->SetSize(Count(5)), S_OK);
      EXPECT_EQ(ContentsOf(stream.get()), (Bytes{1, 2, 3, 0, 0}));

      HGLOBAL found = nullptr;
      EXPECT_EQ(GetHGlobalFromStream(stream.get(), &found), S_OK);
      EXPECT_EQ(found, block);
      EXPECT_EQ(GlobalSize(block), 8u);
      EXPECT_EQ(GlobalLock(block), address);
      GlobalUnlock(block);
    }
    EXPECT_EQ(GlobalFlags(block), 0u);  // the stream's lock is gone with it
    // Growing from 3 to 5 cleared indexes 3 and 4. The bytes behind, 6, 0xA1 and 0xA2, were
    // outside the stream by then and stay as they were.
    EXPECT_EQ(BlockBytes(block), (Bytes{1, 2, 3, 0, 0, 6, 0xA1, 0xA2}));
    EXPECT_EQ(GlobalFree(block), nullptr);
  }
}

TEST(StreamOnHGlobalTest, RefusesBadArguments) {
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  EXPECT_EQ(
      CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(std::uintptr_t{0x1003}), FALSE, &stream),
      E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);

  // A stream of another implementation has no block to give, so it is refused even though it is a
  // working IStream.
  TestStream host;
  // Starts non-null, so the check below shows that a refusal clears it.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(std::uintptr_t{0x10});
  EXPECT_EQ(GetHGlobalFromStream(&host, &block), E_INVALIDARG);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);
  ComPtr<IStream> own;
  MakeStream({}, own);
  EXPECT_EQ(GetHGlobalFromStream(own.get(), nullptr), E_INVALIDARG);
}

}  // namespace
