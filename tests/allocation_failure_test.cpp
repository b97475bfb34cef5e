// Every allocation failing in turn: a write and read-back cycle runs once
// for each allocation it makes, with that one failing (global memory, task
// memory, BSTRs, memory streams and operator new alike). Every run must end
// without a crash or a leak, report the loss with a failure code wherever a
// value did not come back, and leave the instance usable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tslv/tslv.h>

#include "component_fixture.h"
#include "platform/test_seams.h"
#include "value_record.h"

namespace {

using tslv::test_seams::AllocationFails;
using tslv::test_seams::StartCountingAllocations;
using tslv::test_seams::StopCountingAllocations;

constexpr LONG kLong = 0x12345678;
constexpr double kDouble = 2.5;
constexpr DATE kNoon = 36526.5;  // 1 January 2000 12:00
constexpr USHORT kInnerType = 1100;
constexpr USHORT kInnerSchema = 7;
constexpr ULONG kBlockBytes = 300;

// What one run of the cycle did: every result in order, and whether every
// value came back as saved. Fixed storage: the test allocates nothing while
// the allocations are counted.
struct Outcome {
  HRESULT results[32];
  int count = 0;
  bool created = false;
  bool values_back = true;

  HRESULT Note(HRESULT hr) {
    if (count < 32) results[count++] = hr;
    return hr;
  }
  bool AllSucceeded() const {
    for (int i = 0; i < count; ++i) {
      if (FAILED(results[i])) return false;
    }
    return true;
  }
};

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long enough to leave the stack buffers of the string code.
    std::u16string text;
    while (text.size() < 400) text += u"Gr\u00FC\u00DFe, \u4E16\u754C \U0001F600 ";
    text_ = MakeBstr(text);
    for (ULONG i = 0; i < kBlockBytes; ++i) block_[i] = static_cast<BYTE>(i * 7);
  }

  // Creates an instance through the class object, writes nested records of
  // several kinds, takes the buffer, reads it back and checks every value.
  void Cycle(Outcome* out, ISTSLV3** kept) {
    *kept = nullptr;
    IClassFactory* factory = nullptr;
    if (FAILED(out->Note(DllGetClassObject(CLSID_TSLV, IID_IClassFactory,
                                           reinterpret_cast<void**>(&factory))))) {
      return;
    }
    ISTSLV3* tslv = nullptr;
    out->Note(factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv)));
    factory->Release();
    if (tslv == nullptr) return;
    out->created = true;
    *kept = tslv;

    out->Note(tslv->initWrite());
    out->Note(tslv->startRecord(1, CSSTSLV::kDefaultSchema));
    out->Note(tslv->saveLong(kLong));
    out->Note(tslv->saveBSTR(text_.get()));
    out->Note(tslv->startRecord(kInnerType, kInnerSchema));
    out->Note(tslv->saveDouble(kDouble));
    out->Note(tslv->saveDateTime(kNoon));
    out->Note(tslv->saveBlock(block_, kBlockBytes));
    out->Note(tslv->endRecord());
    out->Note(tslv->saveTwipRect(1, 2, 3, 4));
    out->Note(tslv->endRecord());
    BYTE* buffer = nullptr;
    ULONG size = 0;
    const HRESULT got_buffer = out->Note(tslv->getWriteBuf(&buffer, &size));
    // The buffer is the host's on every path that allocated it.
    out->Note(tslv->initRead(buffer != nullptr ? buffer : block_, size));
    CoTaskMemFree(buffer);
    if (FAILED(got_buffer)) out->values_back = false;

    VARIANT_BOOL end = VARIANT_FALSE;
    TSLVHeaderDataTag outer{};
    out->Note(tslv->loadHeader(&outer, &end));
    out->values_back &= outer.recordType == 1 && outer.schema == CSSTSLV::kDefaultSchema && !end;
    LONG number = 0;
    out->Note(tslv->loadLong(&number, &end));
    out->values_back &= number == kLong && !end;
    BSTR text = nullptr;
    out->Note(tslv->loadBSTR(&text, &end));
    out->values_back &= SysStringLen(text) == SysStringLen(text_.get()) &&
                        std::memcmp(text, text_.get(), SysStringByteLen(text)) == 0;
    SysFreeString(text);
    TSLVHeaderDataTag inner{};
    out->Note(tslv->readHeader(&inner, &end));
    out->values_back &= inner.recordType == kInnerType && inner.schema == kInnerSchema && !end;
    double value = 0;
    out->Note(tslv->loadDouble(&value, &end));
    out->values_back &= value == kDouble && !end;
    DATE date = 0;
    out->Note(tslv->loadDateTime(&date, &end));
    out->values_back &= date == kNoon && !end;
    BYTE block[kBlockBytes] = {};
    out->Note(tslv->loadBlock(block, kBlockBytes, &end));
    out->values_back &= std::memcmp(block, block_, kBlockBytes) == 0 && !end;
    LONG top = 0, bottom = 0, left = 0, right = 0;
    out->Note(tslv->loadTwipRect(&top, &bottom, &left, &right, &end));
    out->values_back &= top == 1 && bottom == 2 && left == 3 && right == 4 && !end;
    TSLVHeaderDataTag last{};
    out->Note(tslv->loadHeader(&last, &end));
    out->values_back &= end == VARIANT_TRUE;
  }

  UniqueBstr text_;
  BYTE block_[kBlockBytes];
};

TEST_F(AllocationFailureTest, EveryAllocationOfACycleFailsInTurn) {
  // Made before counting: the class object lives as long as the module.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK,
            DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  factory->Release();

  Outcome clean;
  ISTSLV3* tslv = nullptr;
  StartCountingAllocations(0);
  Cycle(&clean, &tslv);
  const long allocations = StopCountingAllocations();
  ASSERT_TRUE(clean.AllSucceeded());
  ASSERT_TRUE(clean.values_back);
  ASSERT_EQ(0u, tslv->Release());
  // Instance, streams, bodies, stack, scratch buffers, BSTRs, the buffer.
  ASSERT_GT(allocations, 15);

  for (long k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
    Outcome out;
    StartCountingAllocations(k);
    Cycle(&out, &tslv);
    const long reached = StopCountingAllocations();
    ASSERT_GE(reached, k) << "the failing allocation was never made";

    // Where anything did not come back, a call said so.
    if (out.AllSucceeded()) {
      EXPECT_TRUE(out.values_back) << "a value was lost with no failure";
    }
    bool reported = false;
    for (int i = 0; i < out.count; ++i) {
      const HRESULT hr = out.results[i];
      if (SUCCEEDED(hr)) continue;
      reported = true;
      // Out of memory, or what a call gives when an earlier failure left it
      // without the stream or body it needs.
      EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == E_UNEXPECTED || hr == E_POINTER || hr == E_FAIL ||
                  hr == STG_E_MEDIUMFULL)
          << "call " << i << " gave " << std::hex << hr;
    }
    if (!out.values_back) {
      EXPECT_TRUE(reported);
    }

    // The instance still works: a fresh buffer, written and read back.
    if (!out.created) {
      ASSERT_EQ(S_OK, CreateComponent(&tslv));
    }
    ExpectUsable(tslv);
    if (HasFatalFailure()) return;
    EXPECT_EQ(0u, tslv->Release());
    EXPECT_EQ(S_OK, DllCanUnloadNow()) << "an object outlived the run";
  }
}

// A stream that cannot grow, over a host's block (which is never resized),
// says so at the record that does not fit: the records before it stay, and
// of that record what fits, as one Write of it onto the stream leaves them.
TEST(StreamGrowthTest, TheRecordThatDoesNotFitFailsAtItsEnd) {
  constexpr SIZE_T kBlockSize = 16;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kBlockSize);
  ASSERT_NE(nullptr, block);
  std::memset(GlobalLock(block), 0xEE, kBlockSize);
  GlobalUnlock(block);
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  ASSERT_EQ(S_OK, tslv->initRead2(reinterpret_cast<BYTE*>(block), kBlockSize));
  auto write = [&](USHORT type, LONG value) {
    EXPECT_EQ(S_OK, tslv->startRecord(type, CSSTSLV::kDefaultSchema));
    EXPECT_EQ(S_OK, tslv->saveLong(value));
    return tslv->endRecord();
  };
  EXPECT_EQ(S_OK, write(1, 0x11));
  EXPECT_EQ(S_OK, write(2, 0x22));
  EXPECT_EQ(STG_E_MEDIUMFULL, write(3, 0x33));
  ULONG size = 0;
  EXPECT_EQ(S_OK, tslv->Size(&size));
  EXPECT_EQ(kBlockSize, size);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  EXPECT_EQ(Hex("40 01 04 00 00 00 11  40 02 04 00 00 00 22  40 03"),
            std::vector<BYTE>(bytes, bytes + kBlockSize));
  GlobalUnlock(block);
  EXPECT_EQ(0u, tslv->Release());
  GlobalFree(block);
}

}  // namespace
