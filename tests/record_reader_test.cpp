// Walking records: headers, nested headers, raw blocks, the unread count and
// the end of the data.
#include <random>
#include <tuple>

#include "component_fixture.h"
#include "test_stream.h"
#include "ways_in.h"

namespace {

// header lists type, schema, value length and header length, in that order. end is what loadHeader
// must report, and string_length_flag is the component's state after the call.
struct HeaderCase {
  const char* name;
  const char* bytes;
  TSLVHeaderDataTag header;
  VARIANT_BOOL end;
  bool string_length_flag;
};

class HeaderReadTest : public ComponentTest,
                       public ::testing::WithParamInterface<std::tuple<HeaderCase, WayIn>> {
 protected:
  WayInData in_;
};

// What a row gives over a way in. Pieces of 2 bytes and more deliver every
// field of 2 bytes whole, so pieces cut a header in two places only: a
// piece of 1 byte cuts the header word, which is then the end of the data
// before any header (all fields 0, the flag as a new instance has it); one
// of 2 or 3 bytes cuts a length field of 4, whose header then ends there,
// the length 0 and left out of headerLength.
HeaderCase Over(const WayIn& way, const HeaderCase& c) {
  const std::vector<BYTE> bytes = Hex(c.bytes);
  HeaderCase cut = c;
  cut.end = VARIANT_TRUE;
  if (CutByPieces(way, 2, bytes.size())) {
    cut.header = TSLVHeaderDataTag{};
    cut.string_length_flag = false;
    return cut;
  }
  if (bytes.size() < 2 || (bytes[0] & 0xC0) != 0xC0) return c;
  const bool type_word = (bytes[0] & 0x0F) == 0x04 && bytes[1] == 0x00;
  const std::size_t length_at = 2 + (type_word ? 2 : 0) + ((bytes[0] & 0x20) != 0 ? 2 : 0);
  if (bytes.size() <= length_at || !CutByPieces(way, 4, bytes.size() - length_at)) return c;
  cut.header.byteValueLength = 0;
  cut.header.headerLength = static_cast<ULONG>(length_at);
  return cut;
}

TEST_P(HeaderReadTest, ReportsTheFields) {
  const auto& [row, way] = GetParam();
  const HeaderCase c = Over(way, row);
  ASSERT_EQ(S_OK, in_.Open(tslv_, way, Hex(c.bytes)));
  TSLVHeaderDataTag hdr{9, 9, 9, 9};
  EXPECT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(c.header.recordType, hdr.recordType);
  EXPECT_EQ(c.header.schema, hdr.schema);
  EXPECT_EQ(c.header.byteValueLength, hdr.byteValueLength);
  EXPECT_EQ(c.header.headerLength, hdr.headerLength);
  EXPECT_EQ(c.end, end_);
  EXPECT_EQ(c.header.byteValueLength, Unread());
  EXPECT_EQ(c.string_length_flag, CSSTSLVTestPeer::StringLengthFlag(tslv_));
}

// Data that ends inside a header still gives S_OK, with the end flag set. Fields not reached are
// 0, so the schema is 0 there and not the default 1360. Bytes of a cut field still count in its
// value: "60 05 01" has only the high schema byte and reports 0x0100 = 256, while headerLength
// stays at the 2 bytes of the whole word.
const HeaderCase kHeaders[] = {
    {"OneByteLength", "40 05 01 41", {5, 1360, 1, 3}, VARIANT_FALSE, false},
    {"SchemaField", "60 05 00 07 01 41", {5, 7, 1, 5}, VARIANT_FALSE, false},
    {"NoLength", "01 2C", {300, 1360, 0, 2}, VARIANT_FALSE, false},
    {"Type1023", "03 FF", {1023, 1360, 0, 2}, VARIANT_FALSE, false},
    {"TwoByteLength", "80 05 01 2C", {5, 1360, 300, 4}, VARIANT_FALSE, false},
    {"FourByteLength", "C0 05 00 01 00 00", {5, 1360, 65536, 6}, VARIANT_FALSE, false},
    {"WideFieldSmallLength", "C0 05 00 00 00 02 AA BB", {5, 1360, 2, 6}, VARIANT_FALSE, false},
    {"TypeBitsElevenAndTen", "0C 05", {3077, 1360, 0, 2}, VARIANT_FALSE, false},
    {"StringLengthFlag", "10 05", {5, 1360, 0, 2}, VARIANT_FALSE, true},
    {"ZeroInOneByteLength", "40 05 00", {5, 1360, 0, 3}, VARIANT_FALSE, false},
    {"TwoWordHeader", "44 00 04 00 01 41", {1024, 1360, 1, 5}, VARIANT_FALSE, false},
    {"TwoWordHeaderMaxType", "24 00 FF FF 00 07", {65535, 7, 0, 6}, VARIANT_FALSE, false},
    {"Empty", "", {0, 0, 0, 0}, VARIANT_TRUE, false},
    {"OneByteOnly", "40", {0, 0, 0, 0}, VARIANT_TRUE, false},
    {"CutInSchema", "60 05", {5, 0, 0, 2}, VARIANT_TRUE, false},
    {"CutInSchemaHighByteArrived", "60 05 01", {5, 256, 0, 2}, VARIANT_TRUE, false},
    {"CutInTwoByteLength", "80 05 01", {5, 1360, 0, 2}, VARIANT_TRUE, false},
    {"CutInFourByteLength", "F0 05 00 07 00 00", {5, 7, 0, 4}, VARIANT_TRUE, true},
    {"CutInTypeWord", "44 00 04", {1024, 0, 0, 2}, VARIANT_TRUE, false},
};

INSTANTIATE_TEST_SUITE_P(Headers, HeaderReadTest,
                         ::testing::Combine(::testing::ValuesIn(kHeaders),
                                            ::testing::ValuesIn(kWaysIn)),
                         RowAndWay<HeaderCase>);

using RecordReaderTest = ComponentTest;

TEST_F(RecordReaderTest, LoadHeaderStepsOverUnreadValues) {
  Open(Hex("40 05 01 41 60 06 00 07 00"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(5, hdr.recordType);
  EXPECT_EQ(1u, Unread());
  // The value byte 41 was never read. The unread count of 1 makes this call step over it first,
  // from offset 3 to 4, where the second header starts.
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(6, hdr.recordType);
  EXPECT_EQ(7, hdr.schema);
  EXPECT_EQ(0u, hdr.byteValueLength);
  EXPECT_EQ(5u, hdr.headerLength);
  EXPECT_EQ(0u, Unread());
  for (int i = 0; i < 3; ++i) {  // the end, again and again
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    EXPECT_EQ(VARIANT_TRUE, end_);
    EXPECT_EQ(0, hdr.recordType + hdr.schema + hdr.byteValueLength + hdr.headerLength);
    EXPECT_EQ(0u, Unread());
  }
}

TEST_F(RecordReaderTest, LoadHeaderMovesBackAfterReadingPastTheRecord) {
  Open(Hex("40 05 01 41 60 06 00 07 00"));
  TSLVHeaderDataTag hdr{};
  LONG v = 0;
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  ASSERT_EQ(S_OK, tslv_->loadLong(&v, &end_));
  // The value is one byte long, but a LONG takes four, high byte first: 41 from this record and 60
  // 06 00 from the next header.
  EXPECT_EQ(0x41600600, v);
  // The count is unsigned and wraps: 1 byte left less 4 read is -3. The next loadHeader takes that
  // as a move back by 3, from offset 7 to 4, so the second header is read whole.
  EXPECT_EQ(0u - 3u, Unread());
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(6, hdr.recordType);
  EXPECT_EQ(7, hdr.schema);
}

TEST_F(RecordReaderTest, ReadHeaderEntersANestedRecord) {
  Open(Hex("40 01 04 40 02 01 41"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(1, hdr.recordType);
  EXPECT_EQ(4u, Unread());
  // readHeader reads where the stream stands and skips nothing. loadHeader would step over the 4
  // unread bytes here, and the nested record with them.
  ASSERT_EQ(S_OK, tslv_->readHeader(&hdr, &end_));
  EXPECT_EQ(2, hdr.recordType);
  EXPECT_EQ(1u, hdr.byteValueLength);
  EXPECT_EQ(3u, hdr.headerLength);
  // The nested header used 3 of the parent's 4 bytes, which leaves 1, the length of the nested
  // value.
  EXPECT_EQ(1u, Unread());
  BYTE b = 0;
  ASSERT_EQ(S_OK, tslv_->loadByte(&b, &end_));
  EXPECT_EQ(0x41, b);
  EXPECT_EQ(0u, Unread());
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
}

TEST_F(RecordReaderTest, NestedHeaderSetsTheStringLengthFlagForTheRestOfItsParent) {
  Open(Hex("50 01 02 00 02"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_TRUE(CSSTSLVTestPeer::StringLengthFlag(tslv_));
  ASSERT_EQ(S_OK, tslv_->readHeader(&hdr, &end_));
  // Bit 12 is set in the parent's word 50 01 and clear in the nested word 00 02, so reading the
  // nested header turns the flag off.
  EXPECT_FALSE(CSSTSLVTestPeer::StringLengthFlag(tslv_));
  // Opening new data leaves it until the first header of that data.
  Open(Hex("10 01"));
  Open(Hex("10 01"));
  EXPECT_FALSE(CSSTSLVTestPeer::StringLengthFlag(tslv_));
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_TRUE(CSSTSLVTestPeer::StringLengthFlag(tslv_));
  Open(Hex("00 01"));
  // The new word 00 01 has the bit clear, but no header of this data has been loaded, so the flag
  // from 10 01 still holds.
  EXPECT_TRUE(CSSTSLVTestPeer::StringLengthFlag(tslv_));
}

TEST_F(RecordReaderTest, ReadHeaderCutInSchemaKeepsTheCallersLength) {
  Open(Hex("60 05"));
  TSLVHeaderDataTag hdr{1, 2, 77, 4};
  ASSERT_EQ(S_OK, tslv_->readHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  EXPECT_EQ(5, hdr.recordType);
  EXPECT_EQ(0, hdr.schema);
  // readHeader leaves the length it was given when the data ends before that field, whereas
  // loadHeader reports 0 for the same bytes. The schema is set to 0 all the same.
  EXPECT_EQ(77u, hdr.byteValueLength);
  EXPECT_EQ(2u, hdr.headerLength);
  // No record was open, so the count began at 0 and went down by the 2 bytes of the header word.
  EXPECT_EQ(0u - 2u, Unread());
}

TEST_F(RecordReaderTest, LengthBeyondTheDataEndsTheWalk) {
  Open(Hex("40 05 05 41"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(5u, hdr.byteValueLength);
  // The step asks for 5 bytes where one is left. Running out of data is reported as the end and
  // not as an error.
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
}

TEST_F(RecordReaderTest, HugeLengthsStepForward) {
  // A length of 2^31 and more is a length like any other: forward, past the end.
  Open(Hex("C0 05 80 00 00 00 40 06 00"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(0x80000000u, hdr.byteValueLength);
  // The count holds the full length. Only how far it was read past tells a wrapped count such as
  // -3 from a length this large, so the two must not be told apart by the sign bit alone.
  EXPECT_EQ(0x80000000u, Unread());
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  Open(Hex("C0 05 FF FF FF FF"));
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(0xFFFFFFFFu, Unread());
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
}

// The step over the rest of a record on a host's stream that moves as the
// system's memory stream does, taking a move as a signed 32-bit number, and
// whose Stat may not tell its size: the step lands at the end of the data at
// the latest, and no Seek goes beyond it.
struct StepCase {
  const char* name;
  const char* bytes;
  ULONG length;  // of the first record; a second loadHeader ends the data
};

// What the stream's Stat does: tells the true size, succeeds with a size of 0, or fails. StepName
// uses the values as array indexes, so the order here must match its suffixes.
enum class StatKind { kTrue, kReportsZero, kFails };

class StepToTheEndTest : public ComponentTest,
                         public ::testing::WithParamInterface<std::tuple<StepCase, StatKind>> {};

TEST_P(StepToTheEndTest, LandsAtTheEndAtTheLatest) {
  const auto& [c, stat] = GetParam();
  TestStream stream(Hex(c.bytes));
  // The stream's behaviour is set before init, so that the component meets the same stream from
  // its first call on.
  stream.moves_in_32_bits = true;
  if (stat == StatKind::kReportsZero) stream.reported_size = 0;
  if (stat == StatKind::kFails) stream.stat_failure = STG_E_INVALIDFUNCTION;
  ASSERT_EQ(S_OK, tslv_->init(&stream));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(c.length, hdr.byteValueLength);
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  // The step lands exactly at the end. For "40 05 05 41" it starts at offset 3 and would reach 8,
  // but the data has 4 bytes.
  EXPECT_EQ(stream.bytes_.size(), stream.position_);
  EXPECT_LE(stream.furthest_seek, stream.bytes_.size());
  // The stream is a local object, so the component is closed while the stream still exists.
  ASSERT_EQ(S_OK, tslv_->close());
}

const StepCase kSteps[] = {
    {"PastTheEnd", "40 05 05 41", 5},
    {"LargestSignedLength", "C0 05 7F FF FF FF 40 06 00", 0x7FFFFFFF},
    {"TwoToThe31", "C0 05 80 00 00 00 40 06 00", 0x80000000},
    // Taken as 32 bits with its sign, this move would go back to the header.
    {"MinusSixIn32Bits", "C0 05 FF FF FF FA 40 06 00", 0xFFFFFFFA},
    {"Largest", "C0 05 FF FF FF FF", 0xFFFFFFFF},
};

// Each step runs with three kinds of Stat, so the name needs both parts to be unique:
// "LargestStatFails", for example, or plain "Largest" for a true Stat.
std::string StepName(const ::testing::TestParamInfo<std::tuple<StepCase, StatKind>>& info) {
  static const char* const kStat[] = {"", "StatReportsZero", "StatFails"};
  return std::string(std::get<0>(info.param).name) +
         kStat[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Steps, StepToTheEndTest,
                         ::testing::Combine(::testing::ValuesIn(kSteps),
                                            ::testing::Values(StatKind::kTrue,
                                                              StatKind::kReportsZero,
                                                              StatKind::kFails)),
                         StepName);

TEST_F(RecordReaderTest, StatThatCannotTellTheSizeStepsWithinTheData) {
  // Records inside the data are stepped over as far as they reach, whatever
  // Stat says of the size.
  for (StatKind stat : {StatKind::kReportsZero, StatKind::kFails}) {
    // Three records start at offsets 0, 4 and 9. The last announces 7 value bytes and has one, so
    // only the final step has to be cut short, at offset 13.
    TestStream stream(Hex("40 05 01 41 60 06 00 07 00 40 02 07 43"));
    stream.moves_in_32_bits = true;
    if (stat == StatKind::kReportsZero) stream.reported_size = 0;
    if (stat == StatKind::kFails) stream.stat_failure = STG_E_INVALIDFUNCTION;
    ASSERT_EQ(S_OK, tslv_->init(&stream));
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    EXPECT_EQ(5, hdr.recordType);
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    EXPECT_EQ(6, hdr.recordType);
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    EXPECT_EQ(2, hdr.recordType);
    EXPECT_EQ(7u, hdr.byteValueLength);
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    EXPECT_EQ(VARIANT_TRUE, end_);
    EXPECT_EQ(stream.bytes_.size(), stream.position_);
    ASSERT_EQ(S_OK, tslv_->close());
  }
}

TEST_F(RecordReaderTest, ArbitraryBytesAlwaysWalkToTheirEnd) {
  // The fixed seed gives the same data on every run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    std::vector<BYTE> bytes(random() % 64);
    for (BYTE& b : bytes) b = static_cast<BYTE>(random());
    Open(bytes);
    TSLVHeaderDataTag hdr{};
    int headers = 0;
    // The round before ended with VARIANT_TRUE, and the loop only starts from VARIANT_FALSE.
    end_ = VARIANT_FALSE;
    while (end_ == VARIANT_FALSE) {
      ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
      // At most 63 bytes hold 31 headers of two bytes, and one more call reports the end, so the
      // limit is not reached by a walk that keeps moving forward.
      ASSERT_LE(++headers, 33) << ToHex(bytes);  // each header moves on by 2 bytes at least
    }
  }
}

TEST_F(RecordReaderTest, SeekBackByTheHeaderLengthRereadsIt) {
  Open(Hex("40 05 01 41"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  ASSERT_EQ(S_OK, tslv_->seek(-static_cast<LONG>(hdr.headerLength)));
  // Seeking clears the count. If the 1 unread byte were still counted, the next loadHeader would
  // step over the first byte of the header it should read again.
  EXPECT_EQ(0u, Unread());
  TSLVHeaderDataTag again{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&again, &end_));
  EXPECT_EQ(5, again.recordType);
  EXPECT_EQ(1u, again.byteValueLength);
}

TEST_F(RecordReaderTest, LoadBlockCopiesRawBytes) {
  Open(Hex("40 05 04 01 02 03 04"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  BYTE buffer[10];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  VARIANT_BOOL untouched = 5;
  EXPECT_EQ(S_OK, tslv_->loadBlock(buffer, 0, &untouched));
  // A request for no bytes leaves the end flag alone. 5 is neither VARIANT_TRUE nor VARIANT_FALSE,
  // so a write of either would show.
  EXPECT_EQ(5, untouched);
  EXPECT_EQ(S_OK, tslv_->loadBlock(buffer, 10, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  EXPECT_EQ(Hex("01 02 03 04 EE EE EE EE EE EE"), std::vector<BYTE>(buffer, buffer + 10));
  // Only the 4 bytes that arrived are counted, not the 10 asked for, and the rest of the buffer
  // keeps its EE.
  EXPECT_EQ(0u, Unread());
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadBlock(nullptr, 1, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadBlock(buffer, 1, nullptr));
}

class ReaderFaultTest : public HostStreamTest {
 protected:
  // A header with a four-byte length and 2 value bytes, then an empty record of type 6 at offset
  // 8. The wide length matters to the test that makes its separate read fail.
  ReaderFaultTest() : HostStreamTest("C0 05 00 00 00 02 AA BB 40 06 00") {}
  TSLVHeaderDataTag hdr_{};
};

TEST_F(ReaderFaultTest, FailingSeekLeavesTheCount) {
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr_, &end_));
  stream_.seek_failure = STG_E_INVALIDHANDLE;
  // loadHeader passes on the stream's own code, while reset and seek turn the same failure into
  // E_FAIL.
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadHeader(&hdr_, &end_));
  EXPECT_EQ(2u, Unread());
  EXPECT_EQ(E_FAIL, tslv_->reset());
  EXPECT_EQ(E_FAIL, tslv_->seek(1));
  EXPECT_EQ(2u, Unread());
  stream_.seek_failure = S_OK;
  // Works because the count stayed at 2 through the failures: the step still goes from offset 6 to
  // 8, where the next header is.
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr_, &end_));
  EXPECT_EQ(6, hdr_.recordType);
}

TEST_F(ReaderFaultTest, FailingReadOfTheWideLengthGivesFail) {
  stream_.read_failure = STG_E_INVALIDHANDLE;
  // Lets the read of the header word succeed and fails the one after it, which fetches the length.
  stream_.reads_until_failure = 1;
  EXPECT_EQ(E_FAIL, tslv_->loadHeader(&hdr_, &end_));
  EXPECT_EQ(0u - 2u, Unread());  // what the failed reads left
  ASSERT_EQ(S_OK, tslv_->reset());
  stream_.reads_until_failure = 0;
  // Now the very first read fails, and the stream's code comes through unchanged, unlike the
  // E_FAIL for the length above.
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->readHeader(&hdr_, &end_));
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadBlock(reinterpret_cast<BYTE*>(&hdr_), 2, &end_));
}

// Whatever the success code, what arrived is counted and a short delivery
// ends: otherwise the next header would be read that many bytes too far on.
TEST_F(ReaderFaultTest, LoadBlockPassesTheStreamsCodeAndCountsWhatArrived) {
  stream_.read_success = S_FALSE;
  BYTE buffer[8] = {};
  EXPECT_EQ(S_FALSE, tslv_->loadBlock(buffer, 4, &end_));
  EXPECT_EQ(VARIANT_FALSE, end_);
  // No header was loaded, so the count starts at 0 and goes down by the 4 bytes read. S_FALSE
  // alone does not mean the end, since all 4 arrived.
  EXPECT_EQ(0u - 4u, Unread());
  EXPECT_EQ(S_FALSE, tslv_->loadBlock(buffer, 8, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  // 7 of the 8 bytes were left, so the total is 4 + 7 = 11 and the end flag is set.
  EXPECT_EQ(0u - 11u, Unread());
  // The last 00 is the buffer's own initial zero, not a byte from the stream.
  EXPECT_EQ("00 02 AA BB 40 06 00 00", ToHex(std::vector<BYTE>(buffer, buffer + 8)));
}

// A header field cut by a failing Read holds what the Read left in it, not
// reordered, where the field is read straight into hdr (the type word, the
// schema), as loadUShort leaves its value; the length is read into a number
// of its own and stays 0. A Read that reports more than it was asked for is
// a broken stream and fails as one. Each row runs through loadHeader and
// readHeader; readHeader leaves every field it did not reach as it was.
struct HeaderFaultCase {
  const char* name;
  const char* bytes;
  int faulty_read;   // the Read, from 1, that fails or overclaims
  const char* left;  // what a failing Read leaves in the buffer; null: it overclaims
  HRESULT hr;
  TSLVHeaderDataTag header;  // 0xAAAA, 0xCCCC... where readHeader left the field
  LONG unread;               // after loadHeader
};
void PrintTo(const HeaderFaultCase& c, std::ostream* os) { *os << c.name; }

constexpr USHORT kUntouched16 = 0xAAAA;
constexpr ULONG kUntouched32 = 0xCCCCCCCC;

const HeaderFaultCase kHeaderFaults[] = {
    {"HeaderWord",
     "40 05 01 41",
     1,
     "E1 E2",
     STG_E_READFAULT,
     {kUntouched16, kUntouched16, kUntouched32, kUntouched32},
     0},
    {"TypeWord",
     "04 00 00 07",
     2,
     "E1 E2",
     STG_E_READFAULT,
     {0xE2E1, kUntouched16, kUntouched32, 2},
     -2},
    {"Schema", "20 05 00 07", 2, "E1 E2", STG_E_READFAULT, {5, 0xE2E1, kUntouched32, 2}, -2},
    {"SchemaOneByteLeft",
     "20 05 00 07",
     2,
     "E1",
     STG_E_READFAULT,
     {5, 0x00E1, kUntouched32, 2},
     -2},
    {"SchemaAfterTypeWord",
     "24 00 04 01 00 07",
     3,
     "E1 E2",
     STG_E_READFAULT,
     {1025, 0xE2E1, kUntouched32, 4},
     -4},
    {"OneByteLength", "40 05 01 41", 2, "E1", STG_E_READFAULT, {5, 1360, 0, 2}, -2},
    {"TwoByteLength", "80 05 01 2C", 2, "E1 E2", STG_E_READFAULT, {5, 1360, 0, 2}, -2},
    {"FourByteLengthGivesFail", "C0 05 00 00 00 02", 2, "E1 E2 E3 E4", E_FAIL, {5, 1360, 0, 2}, -2},
    {"LengthAfterSchema", "60 05 00 07 01 41", 3, "E1", STG_E_READFAULT, {5, 7, 0, 4}, -4},
    // Nothing delivered at the end of the data, 3 of 2 bytes reported: no
    // header is there, and no end either.
    {"OverclaimAtTheEnd",
     "",
     1,
     nullptr,
     E_FAIL,
     {kUntouched16, kUntouched16, kUntouched32, kUntouched32},
     0},
    {"OverclaimInHeaderWord",
     "40 05 01 41",
     1,
     nullptr,
     E_FAIL,
     {kUntouched16, kUntouched16, kUntouched32, kUntouched32},
     0},
    {"OverclaimInSchema", "20 05 00 07", 2, nullptr, E_FAIL, {5, 0x0700, kUntouched32, 2}, -2},
    {"OverclaimInLength", "40 05 01 41", 2, nullptr, E_FAIL, {5, 1360, 0, 2}, -2},
};

class HeaderFaultTest : public ComponentTest,
                        public ::testing::WithParamInterface<HeaderFaultCase> {
 protected:
  // A host's stream of the row's bytes, whose faulty Read strikes.
  void Open(TestStream& stream) {
    const HeaderFaultCase& c = GetParam();
    ASSERT_EQ(S_OK, tslv_->init(&stream));
    if (c.left == nullptr) {
      stream.overclaiming_read = c.faulty_read;
      stream.overclaim = 3;  // 3 more than delivered: at the end, 3 of 2
    } else {
      stream.read_failure = STG_E_READFAULT;
      stream.reads_until_failure = c.faulty_read - 1;
      stream.failed_read_leaves = Hex(c.left);
    }
  }
  static USHORT Or(USHORT field, USHORT otherwise) {
    return field == kUntouched16 ? otherwise : field;
  }
  static ULONG Or(ULONG field, ULONG otherwise) {
    return field == kUntouched32 ? otherwise : field;
  }
};

TEST_P(HeaderFaultTest, LoadHeaderReportsWhatTheFailedReadLeft) {
  const HeaderFaultCase& c = GetParam();
  TestStream stream(Hex(c.bytes));
  Open(stream);
  TSLVHeaderDataTag hdr{9, 9, 9, 9};
  EXPECT_EQ(c.hr, tslv_->loadHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_FALSE, end_);
  // loadHeader cleared every field first.
  EXPECT_EQ(Or(c.header.recordType, 0), hdr.recordType);
  EXPECT_EQ(Or(c.header.schema, 0), hdr.schema);
  EXPECT_EQ(Or(c.header.byteValueLength, 0u), hdr.byteValueLength);
  EXPECT_EQ(Or(c.header.headerLength, 0u), hdr.headerLength);
  EXPECT_EQ(static_cast<ULONG>(c.unread), Unread());
  ASSERT_EQ(S_OK, tslv_->close());
}

TEST_P(HeaderFaultTest, ReadHeaderLeavesWhatItDidNotReach) {
  const HeaderFaultCase& c = GetParam();
  TestStream stream(Hex(c.bytes));
  Open(stream);
  TSLVHeaderDataTag hdr{kUntouched16, kUntouched16, kUntouched32, kUntouched32};
  EXPECT_EQ(c.hr, tslv_->readHeader(&hdr, &end_));
  EXPECT_EQ(VARIANT_FALSE, end_);
  EXPECT_EQ(c.header.recordType, hdr.recordType);
  EXPECT_EQ(c.header.schema, hdr.schema);
  EXPECT_EQ(c.header.byteValueLength, hdr.byteValueLength);
  EXPECT_EQ(c.header.headerLength, hdr.headerLength);
  EXPECT_EQ(static_cast<ULONG>(c.unread), Unread());
  ASSERT_EQ(S_OK, tslv_->close());
}

INSTANTIATE_TEST_SUITE_P(Fields, HeaderFaultTest, ::testing::ValuesIn(kHeaderFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
