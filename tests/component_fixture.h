// Shared helpers of the component tests: an instance, hex bytes, and the
// finished write buffer.
#ifndef TSLV_TESTS_COMPONENT_FIXTURE_H_
#define TSLV_TESTS_COMPONENT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tslv/tslv.h>

#include "component/csstslv.h"
#include "hex.h"
#include "test_stream.h"

// Reaches the current record's body stream, to put a faulty stream there.
class CSSTSLVTestPeer {
 public:
  // The bytes the current record's body holds, and the room it has left
  // before it must grow.
  static std::vector<BYTE> Body(ISTSLV3* tslv) {
    const std::span<const BYTE> body = static_cast<CSSTSLV*>(tslv)->writer_.builder().body();
    return std::vector<BYTE>(body.begin(), body.end());
  }
  static std::size_t BodyRoom(ISTSLV3* tslv) {
    return static_cast<CSSTSLV*>(tslv)->writer_.builder().room();
  }
  static std::size_t BodyCapacity(ISTSLV3* tslv) {
    return static_cast<CSSTSLV*>(tslv)->writer_.builder().capacity();
  }
  static bool StringLengthFlag(ISTSLV3* tslv) {
    return static_cast<CSSTSLV*>(tslv)->string_length_flag_;
  }
  // The main stream, its position brought up to where the reader stands.
  static IStream* MainStream(ISTSLV3* tslv) {
    HRESULT hr = S_OK;
    IStream* stream = static_cast<CSSTSLV*>(tslv)->main_.SyncedStream(&hr);
    EXPECT_EQ(S_OK, hr);
    return stream;
  }
  static size_t OpenEnclosingRecords(ISTSLV3* tslv) {
    return static_cast<CSSTSLV*>(tslv)->writer_.depth();
  }
};

// An instance made as a host makes it, through the class object.
inline HRESULT CreateComponent(ISTSLV3** tslv) {
  *tslv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(tslv));
  factory->Release();
  return hr;
}

// After a fault: the instance still writes a fresh buffer and reads it back.
inline void ExpectUsable(ISTSLV3* tslv) {
  ASSERT_EQ(S_OK, tslv->initWrite());
  ASSERT_EQ(S_OK, tslv->startRecord(5, CSSTSLV::kDefaultSchema));
  ASSERT_EQ(S_OK, tslv->saveLong(300));
  ASSERT_EQ(S_OK, tslv->endRecord());
  BYTE* buffer = nullptr;
  ULONG size = 0;
  ASSERT_EQ(S_OK, tslv->getWriteBuf(&buffer, &size));
  EXPECT_EQ("40 05 04 00 00 01 2C", ToHex(std::vector<BYTE>(buffer, buffer + size)));
  ASSERT_EQ(S_OK, tslv->initRead(buffer, size));
  CoTaskMemFree(buffer);
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  LONG value = 0;
  ASSERT_EQ(S_OK, tslv->loadHeader(&hdr, &end));
  ASSERT_EQ(S_OK, tslv->loadLong(&value, &end));
  EXPECT_EQ(300, value);
}

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CreateComponent(&tslv_)); }
  void TearDown() override {
    if (tslv_) {
      EXPECT_EQ(0u, tslv_->Release());
    }
  }

  void Open(const std::vector<BYTE>& bytes) {
    std::vector<BYTE> copy = bytes;
    ASSERT_EQ(S_OK, tslv_->initRead(copy.empty() ? reinterpret_cast<BYTE*>(&copy) : copy.data(),
                                    static_cast<ULONG>(copy.size())));
  }
  ULONG Unread() {
    ULONG n = 0;
    EXPECT_EQ(S_OK, tslv_->UnreadBytesForCurRec(&n));
    return n;
  }
  ULONG StreamSize() {
    ULONG n = 0;
    EXPECT_EQ(S_OK, tslv_->Size(&n));
    return n;
  }
  std::vector<BYTE> WriteBuffer() {
    BYTE* buffer = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, tslv_->getWriteBuf(&buffer, &size));
    std::vector<BYTE> bytes(buffer, buffer + size);
    CoTaskMemFree(buffer);
    return bytes;
  }
  // The bytes that one record holding what `save` writes puts on the wire.
  template <typename Save>
  std::string Written(Save save) {
    EXPECT_EQ(S_OK, tslv_->initWrite());
    EXPECT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
    save(tslv_);
    EXPECT_EQ(S_OK, tslv_->endRecord());
    std::vector<BYTE> bytes = WriteBuffer();
    // Drop the one-word header: the header word and a length byte, if any.
    size_t header = bytes.size() > 2 ? 3 : 2;
    return ToHex(std::vector<BYTE>(bytes.begin() + static_cast<long>(header), bytes.end()));
  }

  ISTSLV3* tslv_ = nullptr;
  VARIANT_BOOL end_ = VARIANT_FALSE;
};

// The main stream is a test stream of the host's, given to init, so that a
// test can make it fail; the component gives back every reference it took.
class HostStreamTest : public ComponentTest {
 protected:
  explicit HostStreamTest(const char* bytes) : stream_(Hex(bytes)) {}
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_EQ(S_OK, tslv_->init(&stream_));
  }
  void TearDown() override {
    ComponentTest::TearDown();
    EXPECT_EQ(0, stream_.refs());
  }
  TestStream stream_;
};

// An open record whose body cannot grow while a NothrowAllocationsFail
// lives, so that saves meet a body that takes no more.
class FullBodyTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
  }
  // Fills the body until it has exactly `room` bytes left before it grows.
  void LeaveRoom(std::size_t room) {
    std::size_t left = CSSTSLVTestPeer::BodyRoom(tslv_);
    if (left < room) {
      std::vector<BYTE> more(left + 1, 0xEE);  // past the room: the body grows
      ASSERT_EQ(S_OK, tslv_->saveBlock(more.data(), static_cast<ULONG>(more.size())));
      left = CSSTSLVTestPeer::BodyRoom(tslv_);
    }
    ASSERT_GE(left, room);
    std::vector<BYTE> fill(left - room, 0xEE);
    if (!fill.empty()) {
      ASSERT_EQ(S_OK, tslv_->saveBlock(fill.data(), static_cast<ULONG>(fill.size())));
    }
    ASSERT_EQ(room, CSSTSLVTestPeer::BodyRoom(tslv_));
    filled_ = CSSTSLVTestPeer::Body(tslv_).size();
  }
  // What the saves after LeaveRoom added to the body.
  std::vector<BYTE> Added() {
    std::vector<BYTE> body = CSSTSLVTestPeer::Body(tslv_);
    return std::vector<BYTE>(body.begin() + static_cast<std::ptrdiff_t>(filled_), body.end());
  }
  std::size_t filled_ = 0;
};

#endif  // TSLV_TESTS_COMPONENT_FIXTURE_H_
