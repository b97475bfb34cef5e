// Opening, moving, measuring and closing the main stream.
#include "component_fixture.h"
#include "server/allocation_setting.h"
#include "server/test_seams.h"
#include "test_stream.h"

namespace {

using StreamSetupTest = ComponentTest;

TEST_F(StreamSetupTest, InitReadOfNothing) {
  Open({});
  EXPECT_EQ(0u, StreamSize());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  // The end of the data is not an error: the call returns S_OK and reports it through the flag.
  EXPECT_EQ(VARIANT_TRUE, end_);
  EXPECT_EQ(E_POINTER, tslv_->initRead(nullptr, 0));
}

// The stream holds exactly the bytes given, though a block may be larger
// than asked for (the system's block of 0 bytes has 1), in either kind of
// block.
TEST_F(StreamSetupTest, InitReadGivesAStreamOfExactlyItsBytes) {
  // The flags are a setting shared beyond this test, so the old value is kept to be put back at
  // the end.
  const UINT flags_before = tslv::AllocationFlags();
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    tslv::test_seams::SetAllocationFlags(flags);
    for (ULONG n : {0u, 1u, 4097u}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << ", " << n << " bytes");
      // The spare byte keeps data() non-null when n is 0, since initRead refuses a null pointer.
      std::vector<BYTE> bytes(n + 1);
      // Neighbouring bytes differ (1, 8, 15 and so on, cut to eight bits), so shifted or repeated
      // data would not compare equal.
      for (ULONG i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
      ASSERT_EQ(S_OK, tslv_->initRead(bytes.data(), n));
      EXPECT_EQ(n, StreamSize());
      std::vector<BYTE> back(n + 1, 0xEE);
      // Asks for one byte more than the stream should hold. If the block's extra room counted as
      // data, the load would be filled and the end not reported.
      ASSERT_EQ(S_OK, tslv_->loadBlock(back.data(), n + 1, &end_));
      EXPECT_EQ(VARIANT_TRUE, end_);
      // With no header read, the count falls from 0 by the bytes that arrived, not the n + 1 asked
      // for, and wraps: n = 1 gives 0xFFFFFFFF. It holds on each pass because initRead starts the
      // count at 0 again.
      EXPECT_EQ(0u - n, Unread());
      // Clears the spare byte on both sides, so the comparison rests on the n real bytes.
      back[n] = 0;
      bytes[n] = 0;
      EXPECT_EQ(bytes, back);
    }
  }
  tslv::test_seams::SetAllocationFlags(flags_before);
}

TEST_F(StreamSetupTest, InitReadCopiesTheCallersBytes) {
  std::vector<BYTE> bytes = Hex("40 05 01 41");
  ASSERT_EQ(S_OK, tslv_->initRead(bytes.data(), 4));
  bytes.assign(4, 0);  // the caller may reuse its buffer at once
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  // The type still reads as 5 although the caller's buffer is all zero by now, so the stream has
  // its own copy.
  EXPECT_EQ(5, hdr.recordType);
  BYTE b = 0;
  ASSERT_EQ(S_OK, tslv_->loadByte(&b, &end_));
  EXPECT_EQ(0x41, b);
}

TEST_F(StreamSetupTest, InitRead2ReadsTheWholeBlockInPlace) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(nullptr, block);
  // A movable block is known by a handle, so it must be locked to get an address to write to.
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
  std::fill(bytes, bytes + 100, 0);
  bytes[0] = 0x40;
  bytes[1] = 0x05;
  bytes[2] = 0x01;
  bytes[3] = 0x41;
  GlobalUnlock(block);
  EXPECT_EQ(E_POINTER, tslv_->initRead2(nullptr, 10));
  // The BYTE pointer parameter really carries the block's handle. The 10 does not limit the
  // stream, whose size below is the whole block's 100 bytes.
  ASSERT_EQ(S_OK, tslv_->initRead2(reinterpret_cast<BYTE*>(block), 10));
  EXPECT_EQ(100u, StreamSize());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(5, hdr.recordType);
  ASSERT_EQ(S_OK, tslv_->close());
  // The block is still the host's.
  EXPECT_EQ(100u, GlobalSize(block));
  // GlobalFree returns null on success, so the block was still valid and the host's to free after
  // close.
  EXPECT_EQ(nullptr, GlobalFree(block));
}

TEST_F(StreamSetupTest, InitRewindsTheHostsStreamAndHoldsOneReference) {
  TestStream stream(Hex("00 05 00 06"));
  // Starts away from the beginning, so that a position of 0 after init proves the rewind.
  stream.position_ = 3;
  ASSERT_EQ(S_OK, tslv_->init(&stream));
  EXPECT_EQ(0u, stream.position_);
  EXPECT_EQ(1, stream.refs());
  ASSERT_EQ(S_OK, tslv_->init(&stream));  // the same stream again: no second reference
  EXPECT_EQ(1, stream.refs());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  // Loading the header word 00 05 moves the host's own stream by two bytes; the component works on
  // it directly, not on a copy.
  EXPECT_EQ(2u, stream.position_);  // the host sees the moves
  EXPECT_EQ(E_POINTER, tslv_->init(nullptr));
  ASSERT_EQ(S_OK, tslv_->close());
  EXPECT_EQ(0, stream.refs());
}

TEST_F(StreamSetupTest, FailingRewindIsReturnedWithTheStreamInPlace) {
  TestStream stream(Hex("00 05"));
  stream.seek_failure = STG_E_INVALIDHANDLE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->init(&stream));
  // init reported the failure but kept the stream, so its two bytes can still be measured.
  EXPECT_EQ(2u, StreamSize());
  // The stream is a local that goes before the fixture's TearDown runs, so the component must let
  // go of it here.
  ASSERT_EQ(S_OK, tslv_->close());
}

TEST_F(StreamSetupTest, SizeReportsTheStreamsSizeAndPassesStatFailuresOn) {
  TestStream stream(Hex("01 02 03"));
  ULONG size = 9;
  EXPECT_EQ(E_UNEXPECTED, tslv_->Size(&size));
  // There is no stream yet either, so E_POINTER shows that the null argument is checked first.
  EXPECT_EQ(E_POINTER, tslv_->Size(nullptr));
  ASSERT_EQ(S_OK, tslv_->init(&stream));
  // Moves off the start to show that the size does not depend on the position.
  ASSERT_EQ(S_OK, tslv_->seek(2));
  EXPECT_EQ(3u, StreamSize());
  stream.stat_failure = STG_E_INVALIDHANDLE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->Size(&size));
  // The 9 it began with is gone: after the failing calls the caller finds 0.
  EXPECT_EQ(0u, size);
  ASSERT_EQ(S_OK, tslv_->close());
}

TEST_F(StreamSetupTest, AfterCloseOnlyTheCountAnswers) {
  Open(Hex("40 05 03 41 42 43"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  ASSERT_EQ(S_OK, tslv_->close());
  ULONG size = 0;
  EXPECT_EQ(E_UNEXPECTED, tslv_->Size(&size));
  // Without a stream, reset and seek answer E_FAIL, while Size and loadHeader answer E_UNEXPECTED.
  // The two codes are kept apart on purpose in these checks.
  EXPECT_EQ(E_FAIL, tslv_->reset());
  EXPECT_EQ(E_FAIL, tslv_->seek(0));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadHeader(&hdr, &end_));
  // The three bytes announced by the header's 03 stay in the count, which close does not clear.
  EXPECT_EQ(3u, Unread());
  EXPECT_EQ(E_POINTER, tslv_->UnreadBytesForCurRec(nullptr));
  EXPECT_EQ(S_OK, tslv_->close());
}

TEST_F(StreamSetupTest, SeekAndReset) {
  Open(Hex("40 05 01 41"));
  // Seeks are relative to the current position, so from 0 a move of -1 would land before the
  // start.
  EXPECT_EQ(E_FAIL, tslv_->seek(-1));
  EXPECT_EQ(0u, Unread());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  // The header and its length byte leave the position at 3, and 3 - 4 is -1. The refused move also
  // leaves the unread count at 1.
  EXPECT_EQ(E_FAIL, tslv_->seek(-4));  // before the start
  EXPECT_EQ(1u, Unread());
  EXPECT_EQ(S_OK, tslv_->seek(100));  // past the end
  // One byte was unread and the move was 100, yet the count stops at 0 instead of wrapping as it
  // does for loads.
  EXPECT_EQ(0u, Unread());
  ASSERT_EQ(S_OK, tslv_->reset());
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(5, hdr.recordType);
}

TEST_F(StreamSetupTest, LoadAfterASeekPastTheEndFindsTheEnd) {
  Open(Hex("40 05 01 41"));
  ASSERT_EQ(S_OK, tslv_->seek(100));
  BYTE b = 7;
  // The position is 100 in a stream of 4 bytes, and the load treats this like reaching the end:
  // S_OK with the flag set.
  ASSERT_EQ(S_OK, tslv_->loadByte(&b, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
}

TEST_F(StreamSetupTest, InitWriteLeavesTheCountAndGivesAnEmptyStream) {
  Open(Hex("40 05 03 41 42 43"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  ASSERT_EQ(S_OK, tslv_->initWrite());
  // The 3 still belongs to the record of the earlier stream, though the new one is empty; a reader
  // must not take this count as describing the new stream.
  EXPECT_EQ(3u, Unread());
  EXPECT_EQ(0u, StreamSize());
}

TEST_F(StreamSetupTest, ErrorInfoIsSupportedForTheFirstInterfaceOnly) {
  ISupportErrorInfo* info = nullptr;
  ASSERT_EQ(S_OK, tslv_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)));
  EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_ISTSLV));
  // The later interfaces get S_FALSE although the same object implements them, so support for one
  // says nothing of the others.
  EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_ISTSLV2));
  EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_ISTSLV3));
  info->Release();
}

}  // namespace
