// Records written while the main stream is the host's own block
// (initRead2): the block is the host's to look at and write into between
// any two calls, so every record must be in it when endRecord returns, and
// nothing the host wrote may be overwritten by bytes that came late.
#include <algorithm>
#include <string>
#include <vector>

#include "component_fixture.h"

namespace {

// A block of the host's, fixed or moveable, filled with EE.
class HostsBlock {
 public:
  HostsBlock(UINT flags, SIZE_T size) : block_(GlobalAlloc(flags, size)) {
    EXPECT_NE(nullptr, block_);
    BYTE* bytes = Lock();
    std::fill(bytes, bytes + size, 0xEE);
    Unlock();
  }
  ~HostsBlock() { EXPECT_EQ(nullptr, GlobalFree(block_)); }
  HostsBlock(const HostsBlock&) = delete;
  HostsBlock& operator=(const HostsBlock&) = delete;

  BYTE* handle() const { return reinterpret_cast<BYTE*>(block_); }
  // The whole block as the host sees it now.
  std::vector<BYTE> Bytes() {
    const SIZE_T size = GlobalSize(block_);
    const BYTE* bytes = Lock();
    std::vector<BYTE> copy(bytes, bytes + size);
    Unlock();
    return copy;
  }
  std::string Hex() { return ToHex(Bytes()); }
  void Put(std::size_t at, BYTE value) {
    Lock()[at] = value;
    Unlock();
  }

 private:
  BYTE* Lock() { return static_cast<BYTE*>(GlobalLock(block_)); }
  void Unlock() { GlobalUnlock(block_); }

  HGLOBAL block_;
};

struct BlockKind {
  const char* name;
  UINT flags;
};
void PrintTo(const BlockKind& c, std::ostream* os) { *os << c.name; }
constexpr BlockKind kBlockKinds[] = {{"Fixed", GMEM_FIXED}, {"Moveable", GMEM_MOVEABLE}};

class HostsBlockTest : public ComponentTest, public ::testing::WithParamInterface<BlockKind> {};

// What the host does after the record ends; the record must be in its
// block before and after.
enum class Then { kNothing, kSize, kClose, kInitWrite, kRelease };
constexpr Then kThens[] = {Then::kNothing, Then::kSize, Then::kClose, Then::kInitWrite,
                           Then::kRelease};

TEST_P(HostsBlockTest, ARecordIsInTheBlockWhenEndRecordReturns) {
  for (Then then : kThens) {
    SCOPED_TRACE(static_cast<int>(then));
    HostsBlock block(GetParam().flags, 8);
    ISTSLV3* tslv = nullptr;
    ASSERT_EQ(S_OK, CreateComponent(&tslv));
    ASSERT_EQ(S_OK, tslv->initRead2(block.handle(), 8));
    ASSERT_EQ(S_OK, tslv->startRecord(5, CSSTSLV::kDefaultSchema));
    ASSERT_EQ(S_OK, tslv->saveByte(0x41));
    ASSERT_EQ(S_OK, tslv->endRecord());
    EXPECT_EQ("40 05 01 41 EE EE EE EE", block.Hex());
    ULONG size = 0;
    switch (then) {
      case Then::kSize:
        EXPECT_EQ(S_OK, tslv->Size(&size));
        EXPECT_EQ(8u, size);
        break;
      case Then::kClose:
        EXPECT_EQ(S_OK, tslv->close());
        break;
      case Then::kInitWrite:
        EXPECT_EQ(S_OK, tslv->initWrite());
        break;
      default:
        break;
    }
    if (then == Then::kRelease) {
      EXPECT_EQ(0u, tslv->Release());
      tslv = nullptr;
    }
    EXPECT_EQ("40 05 01 41 EE EE EE EE", block.Hex());
    if (tslv != nullptr) {
      EXPECT_EQ(0u, tslv->Release());
    }
  }
}

TEST_P(HostsBlockTest, WhatTheHostWritesBetweenRecordsStays) {
  HostsBlock block(GetParam().flags, 8);
  ASSERT_EQ(S_OK, tslv_->initRead2(block.handle(), 8));
  ASSERT_EQ(S_OK, tslv_->startRecord(5, CSSTSLV::kDefaultSchema));
  ASSERT_EQ(S_OK, tslv_->saveByte(0x41));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  block.Put(0, 0x99);  // over the record just ended
  block.Put(7, 0x77);  // beyond where the next goes
  ASSERT_EQ(S_OK, tslv_->startRecord(6, CSSTSLV::kDefaultSchema));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ("99 05 01 41 00 06 EE 77", block.Hex());
  // And the reader finds what the host left there.
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(0x905, hdr.recordType);
  EXPECT_EQ("99 05 01 41 00 06 EE 77", block.Hex());
  ASSERT_EQ(S_OK, tslv_->close());  // the stream goes before the block
}

// Top-level records of every size at the edges of the header's forms and of
// the block, one after a record already there: each is in the block, whole,
// when endRecord says so; one that does not fit is refused, and what went in
// of it is there too.
TEST_P(HostsBlockTest, EverySizeOfRecordIsInTheBlockAtOnce) {
  constexpr SIZE_T kBlockSize = 300;
  constexpr std::size_t kFirst = 2;  // 00 07 before each: a record of its own
  struct Case {
    std::size_t body;
    std::size_t header;
  };
  // Bodies of 0, 1, 255 and 256 bytes; one that fills the block exactly
  // (a 4-byte header) and one a byte too long for it.
  const Case cases[] = {{0, 2},
                        {1, 3},
                        {255, 3},
                        {256, 4},
                        {kBlockSize - kFirst - 4, 4},
                        {kBlockSize - kFirst - 4 + 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    HostsBlock block(GetParam().flags, kBlockSize);
    ASSERT_EQ(S_OK, tslv_->initRead2(block.handle(), kBlockSize));
    ASSERT_EQ(S_OK, tslv_->startRecord(7, CSSTSLV::kDefaultSchema));
    ASSERT_EQ(S_OK, tslv_->endRecord());
    ASSERT_EQ(S_OK, tslv_->startRecord(5, CSSTSLV::kDefaultSchema));
    std::vector<BYTE> body(c.body);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<BYTE>(i);
    if (!body.empty()) {
      ASSERT_EQ(S_OK, tslv_->saveBlock(body.data(), static_cast<ULONG>(body.size())));
    }
    const HRESULT hr = tslv_->endRecord();

    std::vector<BYTE> expected = Hex("00 07");
    const std::vector<BYTE> header = c.header == 2   ? Hex("00 05")
                                     : c.header == 3 ? Hex("40 05 00")
                                                     : Hex("80 05 00 00");
    expected.insert(expected.end(), header.begin(), header.end());
    if (c.header == 3) expected[kFirst + 2] = static_cast<BYTE>(c.body);
    if (c.header == 4) {
      expected[kFirst + 2] = static_cast<BYTE>(c.body >> 8);
      expected[kFirst + 3] = static_cast<BYTE>(c.body);
    }
    expected.insert(expected.end(), body.begin(), body.end());
    const std::vector<BYTE> seen = block.Bytes();
    if (expected.size() <= kBlockSize) {
      EXPECT_EQ(S_OK, hr);
    } else if (seen.size() < expected.size()) {
      // The block is the host's and does not grow: the record is refused,
      // and what went in of it is there.
      EXPECT_TRUE(FAILED(hr));
      expected.resize(seen.size());
    } else {
      // A system whose stream grows the host's moveable block takes it all.
      EXPECT_EQ(S_OK, hr);
    }
    expected.resize(std::max(expected.size(), seen.size()), 0xEE);
    EXPECT_EQ(ToHex(expected), ToHex(seen));
    ASSERT_EQ(S_OK, tslv_->close());
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HostsBlockTest, ::testing::ValuesIn(kBlockKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
