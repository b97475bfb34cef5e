// Building records: headers, nesting, raw blocks, the finished buffer, and
// what failing targets leave behind.
#include <functional>

#include "component_fixture.h"
#include "nothrow_allocations.h"
#include "test_stream.h"

namespace {

struct WriteCase {
  const char* name;
  std::function<void(ISTSLV3*)> calls;
  const char* bytes;
};

class RecordWriteTest : public ComponentTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RecordWriteTest, ProducesTheBytes) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  GetParam().calls(tslv_);
  EXPECT_EQ(GetParam().bytes, ToHex(WriteBuffer()));
}

void Record(ISTSLV3* t, USHORT type, USHORT schema, ULONG body_size) {
  ASSERT_EQ(S_OK, t->startRecord(type, schema));
  std::vector<BYTE> body(body_size + 1, 0x41);  // never a null buffer
  ASSERT_EQ(S_OK, t->saveBlock(body.data(), body_size));
  ASSERT_EQ(S_OK, t->endRecord());
}

const WriteCase kWrites[] = {
    {"OneByteLength", [](ISTSLV3* t) { Record(t, 5, 1360, 1); }, "40 05 01 41"},
    {"Schema", [](ISTSLV3* t) { Record(t, 5, 7, 1); }, "60 05 00 07 01 41"},
    {"Empty", [](ISTSLV3* t) { Record(t, 300, 1360, 0); }, "01 2C"},
    {"Type1023", [](ISTSLV3* t) { Record(t, 1023, 1360, 0); }, "03 FF"},
    {"EmptyWithSchema", [](ISTSLV3* t) { Record(t, 5, 7, 0); }, "20 05 00 07"},
    {"TwoWordEmpty", [](ISTSLV3* t) { Record(t, 1024, 1360, 0); }, "04 00 04 00"},
    {"TwoWord", [](ISTSLV3* t) { Record(t, 1024, 1360, 1); }, "44 00 04 00 01 41"},
    {"TwoWordSchemaMaxType", [](ISTSLV3* t) { Record(t, 65535, 0, 0); }, "24 00 FF FF 00 00"},
    {"Nested",
     [](ISTSLV3* t) {
       ASSERT_EQ(S_OK, t->startRecord(1, 1360));
       ASSERT_EQ(S_OK, t->saveByte(1));
       ASSERT_EQ(S_OK, t->startRecord(2, 1360));
       ASSERT_EQ(S_OK, t->saveByte(2));
       ASSERT_EQ(S_OK, t->endRecord());
       ASSERT_EQ(S_OK, t->saveByte(3));
       ASSERT_EQ(S_OK, t->endRecord());
     },
     "40 01 06 01 40 02 01 02 03"},
    {"NestedOnlyChild",
     [](ISTSLV3* t) {
       ASSERT_EQ(S_OK, t->startRecord(1, 1360));
       Record(t, 2, 1360, 1);
       ASSERT_EQ(S_OK, t->endRecord());
     },
     "40 01 04 40 02 01 41"},
    {"NestedEmpty",
     [](ISTSLV3* t) {
       ASSERT_EQ(S_OK, t->startRecord(5, 1360));
       ASSERT_EQ(S_OK, t->startRecord(5, 1360));
       ASSERT_EQ(S_OK, t->endRecord());
       ASSERT_EQ(S_OK, t->endRecord());
     },
     "40 05 02 00 05"},
    {"SavesOutsideARecordAreDropped",
     [](ISTSLV3* t) {
       ASSERT_EQ(S_OK, t->saveByte(9));
       Record(t, 5, 1360, 0);
     },
     "00 05"},
    {"EndWithoutRecordWritesNothing", [](ISTSLV3* t) { ASSERT_EQ(S_OK, t->endRecord()); }, ""},
    {"SaveBlockAsItStands",
     [](ISTSLV3* t) {
       ASSERT_EQ(S_OK, t->startRecord(5, 1360));
       BYTE block[3] = {1, 2, 3};
       ASSERT_EQ(S_OK, t->saveBlock(block, 0));
       ASSERT_EQ(S_OK, t->saveBlock(block, 3));
       ASSERT_EQ(S_OK, t->endRecord());
     },
     "40 05 03 01 02 03"},
};

INSTANTIATE_TEST_SUITE_P(Writes, RecordWriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

using RecordWriterTest = ComponentTest;

TEST_F(RecordWriterTest, LengthWidthsAtTheirBoundaries) {
  const struct {
    ULONG body;
    const char* header;
  } cases[] = {{255, "40 05 FF"},
               {256, "80 05 01 00"},
               {300, "80 05 01 2C"},
               {65535, "80 05 FF FF"},
               {65536, "C0 05 00 01 00 00"}};
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, tslv_->initWrite());
    Record(tslv_, 5, 1360, c.body);
    std::vector<BYTE> expected = Hex(c.header);
    expected.resize(expected.size() + c.body, 0x41);
    EXPECT_EQ(expected, WriteBuffer()) << c.body;
  }
}

TEST_F(RecordWriterTest, RecordsAfterGetWriteBufFollowTheEarlierOnes) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  EXPECT_EQ(std::vector<BYTE>{}, WriteBuffer());
  Record(tslv_, 5, 1360, 1);
  EXPECT_EQ(Hex("40 05 01 41"), WriteBuffer());
  EXPECT_EQ(Hex("40 05 01 41"), WriteBuffer());
  Record(tslv_, 6, 1360, 0);
  EXPECT_EQ(Hex("40 05 01 41 00 06"), WriteBuffer());
  EXPECT_EQ(6u, StreamSize());
}

TEST_F(RecordWriterTest, OpenRecordsAreNotInTheBuffer) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  Record(tslv_, 5, 1360, 0);
  ASSERT_EQ(S_OK, tslv_->startRecord(6, 1360));
  ASSERT_EQ(S_OK, tslv_->saveLong(1));
  EXPECT_EQ(Hex("00 05"), WriteBuffer());
}

TEST_F(RecordWriterTest, WrittenRecordsReadBack) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  Record(tslv_, 5, 1360, 1);
  EXPECT_EQ(4u, StreamSize());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(5, hdr.recordType);
  EXPECT_EQ(1360, hdr.schema);
  EXPECT_EQ(1u, hdr.byteValueLength);
  EXPECT_EQ(3u, hdr.headerLength);
}

TEST_F(RecordWriterTest, WithoutAMainStreamTopLevelRecordsStayOpen) {
  ASSERT_EQ(S_OK, tslv_->startRecord(5, 1360));
  ASSERT_EQ(S_OK, tslv_->saveByte(1));
  EXPECT_EQ(E_POINTER, tslv_->endRecord());
  EXPECT_EQ(E_POINTER, tslv_->endRecord());  // still open
  BYTE* buffer = reinterpret_cast<BYTE*>(1);
  ULONG size = 7;
  EXPECT_EQ(E_UNEXPECTED, tslv_->getWriteBuf(&buffer, &size));
  EXPECT_EQ(E_POINTER, tslv_->getWriteBuf(nullptr, &size));
  EXPECT_EQ(E_POINTER, tslv_->getWriteBuf(&buffer, nullptr));
  // initWrite renews the context: the open record is gone.
  ASSERT_EQ(S_OK, tslv_->initWrite());
  EXPECT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ(std::vector<BYTE>{}, WriteBuffer());
}

TEST_F(RecordWriterTest, InitWriteDropsEnclosingRecordsLeftOpen) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->startRecord(2, 1360));
  ASSERT_EQ(S_OK, tslv_->startRecord(3, 1360));
  ASSERT_EQ(2u, CSSTSLVTestPeer::OpenEnclosingRecords(tslv_));
  ASSERT_EQ(S_OK, tslv_->initWrite());
  EXPECT_EQ(0u, CSSTSLVTestPeer::OpenEnclosingRecords(tslv_));
  Record(tslv_, 7, 1360, 1);
  EXPECT_EQ(Hex("40 07 01 41"), WriteBuffer());
}

TEST_F(RecordWriterTest, DeepNestingUnwindsInOrder) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  const int depth = 1000;
  for (int i = 0; i < depth; ++i)
    ASSERT_EQ(S_OK, tslv_->startRecord(static_cast<USHORT>(i % 1000), 1360));
  for (int i = 0; i < depth; ++i) ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  for (int i = 1; i < depth; ++i) {
    ASSERT_EQ(S_OK, tslv_->readHeader(&hdr, &end_));
    ASSERT_EQ(i, hdr.recordType);
  }
  EXPECT_EQ(0u, hdr.byteValueLength);
  EXPECT_EQ(0u, Unread());
}

// Records written into a host's stream, and what a failing target leaves.
class WriterFaultTest : public ComponentTest {
 protected:
  void TearDown() override {
    ComponentTest::TearDown();
    EXPECT_EQ(0, target_.refs());
  }
  TestStream target_;
};

TEST_F(WriterFaultTest, TopLevelRecordGoesToTheHostsStreamAtItsPosition) {
  target_.bytes_ = Hex("AA BB");
  ASSERT_EQ(S_OK, tslv_->init(&target_));
  ASSERT_EQ(S_OK, tslv_->seek(2));
  Record(tslv_, 5, 1360, 1);
  EXPECT_EQ(Hex("AA BB 40 05 01 41"), target_.bytes_);
}

TEST_F(WriterFaultTest, FailingHeaderWriteKeepsTheRecordOpen) {
  ASSERT_EQ(S_OK, tslv_->init(&target_));
  ASSERT_EQ(S_OK, tslv_->startRecord(5, 7));
  ASSERT_EQ(S_OK, tslv_->saveByte(0x41));
  target_.write_failure = STG_E_MEDIUMFULL;
  target_.writes_until_failure = 1;  // the header word goes, the schema fails
  EXPECT_EQ(STG_E_MEDIUMFULL, tslv_->endRecord());
  EXPECT_EQ(Hex("60 05"), target_.bytes_);
  target_.write_failure = S_OK;
  EXPECT_EQ(S_OK, tslv_->endRecord());  // still open, with its body
  EXPECT_EQ(Hex("60 05 60 05 00 07 01 41"), target_.bytes_);
}

TEST_F(WriterFaultTest, ShortWritesOfTheRecordGiveOutOfMemory) {
  ASSERT_EQ(S_OK, tslv_->init(&target_));
  ASSERT_EQ(S_OK, tslv_->startRecord(1024, 1360));
  target_.write_limit = 3;  // the first word, and half of the type word
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->endRecord());
  EXPECT_EQ(Hex("04 00 04"), target_.bytes_);
  target_.write_limit = 6;
  target_.bytes_.clear();
  ASSERT_EQ(S_OK, tslv_->seek(-3));
  ASSERT_EQ(S_OK, tslv_->saveLong(1));
  // header complete, body copy short: written differs from read
  EXPECT_EQ(E_FAIL, tslv_->endRecord());
}

// A nested record ends inside its parent's body, in front of which room
// for its header is kept from its start: ending it needs no memory, unless
// its header outgrows that room.
TEST_F(WriterFaultTest, ANestedRecordEndsInsideItsParentsBody) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->startRecord(2, 7));
  ASSERT_EQ(S_OK, tslv_->saveByte(0x41));
  {
    NothrowAllocationsFail exhausted;
    EXPECT_EQ(S_OK, tslv_->endRecord());
  }
  ASSERT_EQ(S_OK, tslv_->startRecord(3, 1360));  // empty: its header is shorter than its room
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ(Hex("40 01 08 60 02 00 07 01 41 00 03"), WriteBuffer());
}

TEST_F(WriterFaultTest, ANestedRecordWhoseHeaderOutgrowsItsRoomStaysOpen) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->startRecord(3, 1360));
  // A body of 256 bytes or more takes a two-byte length, one byte more than
  // the room kept; and the bodies are filled to the last byte they have.
  std::vector<BYTE> inner(300, 0x41);
  ASSERT_EQ(S_OK, tslv_->saveBlock(inner.data(), static_cast<ULONG>(inner.size())));
  std::vector<BYTE> fill(CSSTSLVTestPeer::BodyRoom(tslv_), 0xEE);
  if (!fill.empty()) {
    ASSERT_EQ(S_OK, tslv_->saveBlock(fill.data(), static_cast<ULONG>(fill.size())));
    inner.resize(inner.size() + fill.size(), 0xEE);  // the fill's bytes
  }
  {
    NothrowAllocationsFail exhausted;
    EXPECT_EQ(E_OUTOFMEMORY, tslv_->endRecord());
  }
  EXPECT_EQ(1u, CSSTSLVTestPeer::OpenEnclosingRecords(tslv_));
  EXPECT_EQ(inner, CSSTSLVTestPeer::Body(tslv_));  // still open, with its body
  EXPECT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ(S_OK, tslv_->endRecord());
  tslv::wire::RecordHeader header;
  header.type = 3;
  header.length = static_cast<ULONG>(inner.size());
  BYTE encoded[tslv::wire::kMaxHeaderSize];
  std::vector<BYTE> parent(encoded, encoded + tslv::wire::EncodeTo(encoded, header));
  parent.insert(parent.end(), inner.begin(), inner.end());
  header.type = 1;
  header.length = static_cast<ULONG>(parent.size());
  std::vector<BYTE> expected(encoded, encoded + tslv::wire::EncodeTo(encoded, header));
  expected.insert(expected.end(), parent.begin(), parent.end());
  EXPECT_EQ(expected, WriteBuffer());
}

// The bodies keep their storage from record to record, so that records
// cost no allocation once it has grown; not that of a very large record,
// which its copy in the main stream doubles.
TEST_F(ComponentTest, BodiesKeepTheirStorageUpToALimit) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->saveLong(1));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  const std::size_t storage = CSSTSLVTestPeer::BodyCapacity(tslv_);
  EXPECT_GT(storage, 0u);
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->saveLong(1));
  EXPECT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ(storage, CSSTSLVTestPeer::BodyCapacity(tslv_));  // the same storage again

  std::vector<BYTE> large(CSSTSLV::kBodiesKeptAtMost + 1, 0x41);
  ASSERT_EQ(S_OK, tslv_->startRecord(2, 1360));
  ASSERT_EQ(S_OK, tslv_->saveBlock(large.data(), static_cast<ULONG>(large.size())));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  EXPECT_EQ(0u, CSSTSLVTestPeer::BodyCapacity(tslv_));
  ASSERT_EQ(S_OK, tslv_->startRecord(3, 1360));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  const std::vector<BYTE> written = WriteBuffer();
  ASSERT_EQ(7u + 7u + 6u + large.size() + 2u, written.size());
  tslv::wire::RecordHeader header;
  header.type = 2;
  header.length = static_cast<ULONG>(large.size());
  BYTE encoded[tslv::wire::kMaxHeaderSize];
  ASSERT_EQ(6u, tslv::wire::EncodeTo(encoded, header));
  EXPECT_EQ(std::vector<BYTE>(encoded, encoded + 6),
            std::vector<BYTE>(written.begin() + 14, written.begin() + 20));
  EXPECT_EQ(Hex("00 03"), std::vector<BYTE>(written.end() - 2, written.end()));
}

TEST_F(FullBodyTest, ABlockTheBodyCannotTakeAddsNothing) {
  LeaveRoom(2);
  BYTE block[4] = {1, 2, 3, 4};
  NothrowAllocationsFail exhausted;
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveBlock(block, 4));
  EXPECT_EQ(std::vector<BYTE>{}, Added());
  EXPECT_EQ(S_OK, tslv_->saveBlock(block, 0));  // nothing to take
  EXPECT_EQ(S_OK, tslv_->saveBlock(block, 2));  // what fits goes in
  EXPECT_EQ(Hex("01 02"), Added());
}

TEST_F(WriterFaultTest, GetWriteBufFaults) {
  target_.bytes_ = Hex("01 02 03");
  ASSERT_EQ(S_OK, tslv_->init(&target_));
  ASSERT_EQ(S_OK, tslv_->seek(2));
  BYTE* buffer = nullptr;
  ULONG size = 9;
  // A failing Stat is reported: without the size there is no copy, and the
  // stream holding records must not look empty.
  target_.stat_failure = STG_E_INVALIDHANDLE;
  buffer = reinterpret_cast<BYTE*>(&size);
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->getWriteBuf(&buffer, &size));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0u, size);
  target_.stat_failure = S_OK;
  EXPECT_EQ(2u, target_.position_);

  // A failing Read: the buffer is the host's, the count 0, and the position
  // goes back so that later records do not overwrite earlier ones.
  target_.read_failure = STG_E_INVALIDHANDLE;
  size = 9;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->getWriteBuf(&buffer, &size));
  EXPECT_EQ(0u, size);
  EXPECT_NE(nullptr, buffer);
  CoTaskMemFree(buffer);
  EXPECT_EQ(2u, target_.position_);
  target_.read_failure = S_OK;

  target_.seek_failure = STG_E_INVALIDHANDLE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->getWriteBuf(&buffer, &size));
  target_.seek_failure = S_OK;

  EXPECT_EQ(S_OK, tslv_->getWriteBuf(&buffer, &size));
  EXPECT_EQ(Hex("01 02 03"), std::vector<BYTE>(buffer, buffer + size));
  CoTaskMemFree(buffer);
  EXPECT_EQ(2u, target_.position_);
}

}  // namespace

// Top-level records on the component's own stream wait to be copied into its
// memory in runs; whatever looks at the stream in between must see every
// record ended so far, and no byte more.
TEST_F(ComponentTest, OwnStreamShowsEveryEndedRecordAtOnce) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  std::vector<BYTE> expected;
  // Enough records to cross several growths of the stream and copies of runs.
  for (LONG i = 0; i < 3000; ++i) {
    ASSERT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
    ASSERT_EQ(S_OK, tslv_->saveLong(i));
    ASSERT_EQ(S_OK, tslv_->endRecord());
    const BYTE record[] = {0x40,
                           0x01,
                           0x04,
                           static_cast<BYTE>(i >> 24),
                           static_cast<BYTE>(i >> 16),
                           static_cast<BYTE>(i >> 8),
                           static_cast<BYTE>(i)};
    expected.insert(expected.end(), record, record + sizeof record);
    if (i % 401 == 0 || i == 2999) {
      ULONG size = 0;
      ASSERT_EQ(S_OK, tslv_->Size(&size));
      ASSERT_EQ(expected.size(), size) << "after record " << i;
    }
    if (i % 997 == 0) {
      ASSERT_EQ(expected, WriteBuffer()) << "after record " << i;
    }
  }
  EXPECT_EQ(expected, WriteBuffer());
}

// Reading back moves the position the next record is written at, and
// writing moves the position the next read starts from.
TEST_F(ComponentTest, OwnStreamWritesAndReadsAtOnePosition) {
  auto write = [&](USHORT type, LONG value) {
    ASSERT_EQ(S_OK, tslv_->startRecord(type, CSSTSLV::kDefaultSchema));
    ASSERT_EQ(S_OK, tslv_->saveLong(value));
    ASSERT_EQ(S_OK, tslv_->endRecord());
  };
  ASSERT_EQ(S_OK, tslv_->initWrite());
  write(1, 0x11);
  write(2, 0x22);
  write(3, 0x33);
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag header{};
  VARIANT_BOOL end = VARIANT_FALSE;
  ASSERT_EQ(S_OK, tslv_->readHeader(&header, &end));
  EXPECT_EQ(1, header.recordType);
  LONG value = 0;
  ASSERT_EQ(S_OK, tslv_->loadLong(&value, &end));
  EXPECT_EQ(0x11, value);
  write(4, 0x44);  // over the second record
  ASSERT_EQ(S_OK, tslv_->readHeader(&header, &end));
  EXPECT_EQ(3, header.recordType);
  write(5, 0x55);  // over the third record's value, and on past the end
  ULONG size = 0;
  ASSERT_EQ(S_OK, tslv_->Size(&size));
  EXPECT_EQ(24u, size);
  EXPECT_EQ(Hex("40 01 04 00 00 00 11  40 04 04 00 00 00 44  40 03 04  40 05 04 00 00 00 55"),
            WriteBuffer());
  ASSERT_EQ(S_OK, tslv_->seek(-7));
  ASSERT_EQ(S_OK, tslv_->readHeader(&header, &end));
  EXPECT_EQ(5, header.recordType);
  ASSERT_EQ(S_OK, tslv_->loadLong(&value, &end));
  EXPECT_EQ(0x55, value);
  EXPECT_EQ(VARIANT_FALSE, end);
  ASSERT_EQ(S_OK, tslv_->readHeader(&header, &end));
  EXPECT_EQ(VARIANT_TRUE, end);
}
