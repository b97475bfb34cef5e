// Strings: what loadBSTR and loadString read in each wire form, what a text
// sink receives, how the unread count moves, what saveBSTR writes, and what
// stream faults give.
#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#include "component/bstr_sink.h"
#include "component_fixture.h"
#include "nothrow_allocations.h"
#include "test_stream.h"
#include "value_record.h"
#include "ways_in.h"

namespace {

class StringTest : public ComponentTest {
 protected:
  // Opens one record holding `body` and reads its header.
  void OpenRecord(const std::vector<BYTE>& body, bool prefixed) {
    Open(OneRecord(body, prefixed));
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    ASSERT_EQ(prefixed, CSSTSLVTestPeer::StringLengthFlag(tslv_));
    record_size_ = static_cast<ULONG>(body.size());
  }
  // How far the loads have lowered the unread count of the record.
  ULONG Consumed() { return record_size_ - Unread(); }
  // The byte the next load reads, -1 at the end of the data, or past it.
  int NextByte() {
    ULARGE_INTEGER position{};
    EXPECT_EQ(S_OK, CSSTSLVTestPeer::MainStream(tslv_)->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR,
                                                             &position));
    ULONG size = 0;
    EXPECT_EQ(S_OK, tslv_->Size(&size));
    if (position.QuadPart >= size) return -1;
    BYTE b = 0;
    VARIANT_BOOL end = VARIANT_FALSE;
    EXPECT_EQ(S_OK, tslv_->loadByte(&b, &end));
    return end ? -1 : b;
  }

  ULONG record_size_ = 0;
};

// The bytes a host's text sink receives for a text: its units in the host's
// byte order, then a NUL unit.
std::vector<BYTE> SinkBytes(const std::u16string& text) {
  std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t));
  std::memcpy(bytes.data(), text.c_str(), bytes.size());
  return bytes;
}

struct LoadCase {
  const char* name;
  bool prefixed;
  const char* bytes;
  HRESULT result;
  bool has_text;  // false: a null BSTR, and nothing reaches a sink
  std::u16string text;
  ULONG consumed;
  int next;  // the byte after the string, -1 at the end
};

class StringLoadTest : public StringTest,
                       public ::testing::WithParamInterface<std::tuple<LoadCase, WayIn>> {
 protected:
  // The row's bytes are the whole data of its way in, so that every Read of
  // the load meets the way's pieces: the string-length flag comes from a
  // header of data read before, which the flag outlives.
  void OpenRow(const LoadCase& c, const WayIn& way) {
    Open(Hex(c.prefixed ? "10 05" : "00 05"));
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    ASSERT_EQ(c.prefixed, CSSTSLVTestPeer::StringLengthFlag(tslv_));
    ASSERT_EQ(S_OK, in_.Open(tslv_, way, Hex(c.bytes)));
  }
  WayInData in_;
};

// What a row gives over a way in. A Read that the pieces cut short is the
// end of the data there. A count cut so gives E_FAIL, what arrived of it
// consumed. A terminated string is found byte by byte, which no piece cuts,
// and then read whole in one Read: where the pieces cut that, the data ends
// before its 00 byte, E_FAIL, the stream and the count where it began. The
// bytes of a counted text whose Read is cut are the text as far as they
// arrived: the first units, for the ASCII text of such a row.
LoadCase Over(const WayIn& way, const LoadCase& c) {
  const std::vector<BYTE> bytes = Hex(c.bytes);
  LoadCase cut = c;
  auto consumes = [&](std::size_t n) {
    cut.consumed = static_cast<ULONG>(n);
    cut.next = n < bytes.size() ? bytes[n] : -1;
  };
  auto fails_after = [&](std::size_t n) {
    cut.result = E_FAIL;
    cut.has_text = false;
    cut.text.clear();
    consumes(n);
    return cut;
  };
  if (!c.prefixed) {
    const bool read_whole = c.result == S_OK && c.has_text;
    return read_whole && CutByPieces(way, c.consumed, bytes.size()) ? fails_after(0) : c;
  }
  if (CutByPieces(way, 4, bytes.size())) return fails_after(Delivered(way, 4, bytes.size()));
  if (bytes.size() < 4) return c;
  const ULONG count =
      ULONG{bytes[0]} << 24 | ULONG{bytes[1]} << 16 | ULONG{bytes[2]} << 8 | bytes[3];
  if (count < 2) return c;  // no bytes to read: 0 has none, the one of 1 is stepped over
  const ULONG asked = std::min<ULONG>(count, 64 * 1024);  // the first Read of the bytes
  if (!CutByPieces(way, asked, bytes.size() - 4)) return c;
  const ULONG arrived = Delivered(way, asked, bytes.size() - 4);
  for (char16_t unit : c.text) EXPECT_LT(unit, 0x80) << "a cut text of not only ASCII";
  cut.text.resize(std::min<std::size_t>(c.text.size(), arrived));
  consumes(4 + arrived);
  return cut;
}

TEST_P(StringLoadTest, LoadBSTR) {
  const auto& [row, way] = GetParam();
  const LoadCase c = Over(way, row);
  OpenRow(c, way);
  const BSTR unset = reinterpret_cast<BSTR>(this);
  BSTR text = unset;
  end_ = VARIANT_TRUE;
  EXPECT_EQ(c.result, tslv_->loadBSTR(&text, &end_));
  ASSERT_NE(unset, text);
  UniqueBstr owned(text);
  EXPECT_EQ(VARIANT_FALSE, end_);
  EXPECT_EQ(c.has_text, text != nullptr);
  EXPECT_EQ(c.text, Units(text));
  EXPECT_EQ(c.consumed, Consumed());
  EXPECT_EQ(c.next, NextByte());
}

TEST_P(StringLoadTest, LoadStringIntoAHostSink) {
  const auto& [row, way] = GetParam();
  const LoadCase c = Over(way, row);
  OpenRow(c, way);
  TestStream sink;
  EXPECT_EQ(c.result, tslv_->loadString(&sink, &end_));
  EXPECT_EQ(VARIANT_FALSE, end_);
  if (c.has_text) {
    EXPECT_EQ(SinkBytes(c.text), sink.bytes_);
    EXPECT_EQ(1, sink.writes);  // text and NUL unit in one call
  } else {
    EXPECT_EQ(0, sink.writes);
  }
  EXPECT_EQ(c.consumed, Consumed());
  EXPECT_EQ(c.next, NextByte());
  EXPECT_EQ(0, sink.refs());
}

constexpr bool kTerminated = false;
constexpr bool kPrefixed = true;

const LoadCase kLoads[] = {
    {"Text", kTerminated, "48 69 00 05", S_OK, true, u"Hi", 3, 0x05},
    {"LoneZeroIsNoText", kTerminated, "00 41", S_OK, false, u"", 1, 0x41},
    {"TwoByteCharacter", kTerminated, "C3 A9 00", S_OK, true, u"\u00E9", 3, -1},
    {"SurrogatePair", kTerminated, "F0 9F 98 80 00", S_OK, true, u"\U0001F600", 5, -1},
    {"LoneSurrogate", kTerminated, "ED A0 80 00", S_OK, true, std::u16string(1, 0xD800), 4, -1},
    {"IllFormedEndsTheText", kTerminated, "63 61 66 E9 73 00 07", S_OK, true, u"caf", 6, 0x07},
    {"CutSequenceGivesEmptyText", kTerminated, "C3 00", S_OK, true, u"", 2, -1},
    {"EndsAtTheFirstZero", kTerminated, "41 00 42 00", S_OK, true, u"A", 2, 0x42},
    {"NoData", kTerminated, "", E_FAIL, false, u"", 0, -1},
    // Cut off before its 00 byte: the stream and the count stay where the
    // string began.
    {"CutBeforeItsZero", kTerminated, "48 69", E_FAIL, false, u"", 0, 0x48},

    {"CountWithZero", kPrefixed, "00 00 00 03 48 69 00", S_OK, true, u"Hi", 7, -1},
    {"CountWithoutZero", kPrefixed, "00 00 00 02 48 69 05", S_OK, true, u"Hi", 6, 0x05},
    {"CountZeroIsNoText", kPrefixed, "00 00 00 00 41", S_OK, false, u"", 4, 0x41},
    {"CountOneIsEmptyText", kPrefixed, "00 00 00 01 41 42 00", S_OK, true, u"", 5, 0x42},
    // The byte that a count of 1 announces is stepped over unread, even past the end.
    {"CountOneAtTheEnd", kPrefixed, "00 00 00 01", S_OK, true, u"", 5, -1},
    {"TwoByteCharacterCounted", kPrefixed, "00 00 00 03 C3 A9 00", S_OK, true, u"\u00E9", 7, -1},
    {"PairCounted", kPrefixed, "00 00 00 05 F0 9F 98 80 00", S_OK, true, u"\U0001F600", 9, -1},
    {"ZeroInsideEndsTheText", kPrefixed, "00 00 00 04 41 00 42 43", S_OK, true, u"A", 8, -1},
    {"LeadingZeroGivesEmptyText", kPrefixed, "00 00 00 02 00 41", S_OK, true, u"", 6, -1},
    {"IllFormedCounted", kPrefixed, "00 00 00 03 41 FF 42 09", S_OK, true, u"A", 7, 0x09},
    {"DataEndsInTheCount", kPrefixed, "00 00 01", E_FAIL, false, u"", 3, -1},
    {"DataEndsInTheBytes", kPrefixed, "00 00 00 05 48 69", S_OK, true, u"Hi", 6, -1},
    {"CountFarBeyondTheData", kPrefixed, "FF FF FF FF 48 69", S_OK, true, u"Hi", 6, -1},
    {"CountedBytesBeyondAPiece", kPrefixed, "00 00 00 09 41 42 43 44 45 46 47 48 49 0A", S_OK, true,
     u"ABCDEFGHI", 13, 0x0A},
    {"NoDataForTheCount", kPrefixed, "", E_FAIL, false, u"", 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Loads, StringLoadTest,
                         ::testing::Combine(::testing::ValuesIn(kLoads),
                                            ::testing::ValuesIn(kWaysIn)),
                         RowAndWay<LoadCase>);

TEST_F(StringTest, HostSinkGetsHostOrderUnitsInOneWrite) {
  OpenRecord(Hex("48 69 00"), kTerminated);
  TestStream sink;
  EXPECT_EQ(S_OK, tslv_->loadString(&sink, &end_));
  ASSERT_EQ(1, sink.writes);
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ("48 00 69 00 00 00", ToHex(sink.bytes_));
  } else {
    EXPECT_EQ("00 48 00 69 00 00", ToHex(sink.bytes_));
  }
}

TEST_F(StringTest, StringsBeforeAnyHeaderAreTerminated) {
  Open(Hex("00 00 00 02 48 69 00"));
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  EXPECT_EQ(nullptr, text);  // the first 00 byte was the whole string
  EXPECT_EQ(0u - 1u, Unread());
}

TEST_F(StringTest, AnotherMainStreamKeepsTheFlagOfTheLastHeader) {
  OpenRecord({}, kPrefixed);
  Open(Hex("00 00 00 02 48 69"));
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  UniqueBstr owned(text);
  EXPECT_EQ(u"Hi", Units(text));
}

TEST_F(StringTest, NullArgumentsAndNoMainStreamConsumeNothing) {
  TestStream sink;
  BSTR text = reinterpret_cast<BSTR>(this);
  end_ = 7;
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadString(&sink, &end_));  // no main stream
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadBSTR(&text, &end_));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(7, end_);

  OpenRecord(Hex("48 69 00"), kTerminated);
  end_ = 7;
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadString(nullptr, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadString(&sink, nullptr));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadBSTR(nullptr, &end_));
  text = reinterpret_cast<BSTR>(this);
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadBSTR(&text, nullptr));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(7, end_);
  EXPECT_EQ(0, sink.writes);
  EXPECT_EQ(0u, Consumed());
  EXPECT_EQ(0x48, NextByte());
}

// Text of about n units, whole characters only; mixed text brings 2-, 3-
// and 4-byte sequences, which then straddle every read step boundary.
std::u16string TextOf(size_t n, bool mixed) {
  static const std::u16string kMixed[] = {u"a", u"\u00E9", u"\u4E2D", u"\U0001F600", u"\u0416"};
  std::u16string text;
  for (size_t i = 0; text.size() < n; ++i) {
    if (mixed) {
      text += kMixed[i % 5];
    } else {
      text += static_cast<char16_t>(u'a' + i % 26);
    }
  }
  return text;
}

TEST_F(StringTest, LongStringsRoundTripWhole) {
  std::vector<std::u16string> texts;
  for (size_t n : {1, 2, 84, 85, 86, 253, 254, 255, 256, 257, 511, 512, 513, 1024, 5000}) {
    texts.push_back(TextOf(n, false));
    texts.push_back(TextOf(n, true));
  }
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
  for (const auto& t : texts) ASSERT_EQ(S_OK, tslv_->saveBSTR(MakeBstr(t).get()));
  ASSERT_EQ(S_OK, tslv_->saveByte(0x5A));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  for (const auto& t : texts) {
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
    UniqueBstr owned(text);
    ASSERT_EQ(t, Units(text)) << t.size() << " units";
  }
  EXPECT_EQ(0x5A, NextByte());
  EXPECT_EQ(0u, Unread());
}

TEST_F(StringTest, LongTerminatedStringCutOffStaysUnread) {
  std::vector<BYTE> body(1000, 'a');
  OpenRecord(body, kTerminated);
  BSTR text = nullptr;
  EXPECT_EQ(E_FAIL, tslv_->loadBSTR(&text, &end_));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(0u, Consumed());
  EXPECT_EQ('a', NextByte());
}

TEST_F(StringTest, LongPrefixedString) {
  std::vector<BYTE> body = Hex("00 00 13 88");  // 5000
  body.resize(4 + 5000, 'b');
  body.push_back(0x5A);
  OpenRecord(body, kPrefixed);
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  UniqueBstr owned(text);
  EXPECT_EQ(std::u16string(5000, u'b'), Units(text));
  EXPECT_EQ(5004u, Consumed());
  EXPECT_EQ(0x5A, NextByte());
}

struct SaveCase {
  const char* name;
  std::u16string units;
  const char* bytes;
  std::u16string loads_back;
};

class StringSaveTest : public StringTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(StringSaveTest, WritesTheTerminatedFormAndLoadsBack) {
  const SaveCase& c = GetParam();
  EXPECT_EQ(c.bytes,
            Written([&](ISTSLV3* t) { EXPECT_EQ(S_OK, t->saveBSTR(MakeBstr(c.units).get())); }));
  OpenRecord(Hex(c.bytes), kTerminated);
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  UniqueBstr owned(text);
  EXPECT_EQ(c.loads_back, Units(text));
}

const SaveCase kSaves[] = {
    {"Ascii", u"Hi", "48 69 00", u"Hi"},
    {"TwoByteCharacter", u"\u00E9", "C3 A9 00", u"\u00E9"},
    {"ThreeByteCharacter", u"\u4E2D", "E4 B8 AD 00", u"\u4E2D"},
    {"SurrogatePair", u"\U0001F600", "F0 9F 98 80 00", u"\U0001F600"},
    {"LoneHighSurrogate", std::u16string(1, 0xD800), "ED A0 80 00", std::u16string(1, 0xD800)},
    {"LoneLowSurrogate", std::u16string(1, 0xDC00), "ED B0 80 00", std::u16string(1, 0xDC00)},
    {"EmbeddedNul", std::u16string(u"A\0B", 3), "41 00 42 00", u"A"},
};

INSTANTIATE_TEST_SUITE_P(Saves, StringSaveTest, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringTest, EmptyAndNullStringsWriteNothing) {
  EXPECT_EQ("07", Written([&](ISTSLV3* t) {
              EXPECT_EQ(S_OK, t->saveBSTR(nullptr));
              EXPECT_EQ(S_OK, t->saveBSTR(MakeBstr(u"").get()));
              EXPECT_EQ(S_OK, t->saveByte(7));
            }));
}

// A body is there from the instance's creation on: saves need no record.
TEST_F(StringTest, SaveNeedsNoRecordOpen) {
  EXPECT_EQ(S_OK, tslv_->saveBSTR(MakeBstr(u"Hi").get()));
  EXPECT_EQ(S_OK, tslv_->saveBSTR(nullptr));
  EXPECT_EQ(Hex("48 69 00"), CSSTSLVTestPeer::Body(tslv_));
}

// A text goes into the body whole or not at all: a body that cannot grow
// takes none of it.
using StringWriteFaultTest = FullBodyTest;

TEST_F(StringWriteFaultTest, ABodyThatCannotGrowTakesNoneOfTheText) {
  UniqueBstr text = MakeBstr(u"H\u00E9");
  LeaveRoom(3);
  NothrowAllocationsFail exhausted;
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveBSTR(text.get()));
  EXPECT_EQ(std::vector<BYTE>{}, Added());
  EXPECT_EQ(S_OK, tslv_->saveBSTR(nullptr));  // writes nothing, so needs no room
}

// Faults of the main stream and of a host's text sink.
class StringFaultTest : public ComponentTest {
 protected:
  void Use(const char* bytes) {
    stream_.bytes_ = Hex(bytes);
    ASSERT_EQ(S_OK, tslv_->init(&stream_));
  }
  // Reads the header word 10 05, which sets the string-length flag.
  void UsePrefixed(const char* bytes) { UsePrefixed(Hex(bytes)); }
  void UsePrefixed(const std::vector<BYTE>& bytes) {
    stream_.bytes_ = Hex("10 05");
    stream_.bytes_.insert(stream_.bytes_.end(), bytes.begin(), bytes.end());
    ASSERT_EQ(S_OK, tslv_->init(&stream_));
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    stream_.reads = 0;
    stream_.largest_read = 0;
    stream_.bytes_asked = 0;
  }
  ULONG Consumed() { return 0u - Unread(); }
  void TearDown() override {
    ComponentTest::TearDown();
    EXPECT_EQ(0, stream_.refs());
    EXPECT_EQ(0, sink_.refs());
  }
  TestStream stream_;
  TestStream sink_;
};

TEST_F(StringFaultTest, TerminatedReadFailures) {
  Use("48 69 00");
  stream_.read_failure = STG_E_INVALIDHANDLE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(0u, Consumed());
  stream_.reads_until_failure = 1;  // the first byte arrives, the search fails
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(1u, Consumed());
  EXPECT_EQ(0, sink_.writes);
  EXPECT_EQ(VARIANT_FALSE, end_);

  // The search finds the 00 byte and moves back; reading the whole string fails.
  stream_.read_failure = S_OK;
  Use("48 69 00 05");
  stream_.read_failure = STG_E_INVALIDHANDLE;
  stream_.reads_until_failure = 3;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(1u, Consumed());
  EXPECT_EQ(0u, stream_.position_);
  EXPECT_EQ(0, sink_.writes);
}

// A host's stream that cannot move back once the 00 byte is found stays
// just past it: nothing after the string has been read.
TEST_F(StringFaultTest, TerminatedSeekFailure) {
  Use("48 69 00 05 06 07");
  stream_.seek_failure = STG_E_INVALIDFUNCTION;
  EXPECT_EQ(STG_E_INVALIDFUNCTION, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(1u, Consumed());
  EXPECT_EQ(3u, stream_.position_);
  EXPECT_EQ(0, sink_.writes);

  // A string cut off before its 00 byte that cannot move back.
  stream_.seek_failure = S_OK;
  Use("48 69");
  stream_.seek_failure = STG_E_INVALIDFUNCTION;
  EXPECT_EQ(STG_E_INVALIDFUNCTION, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(2u, stream_.position_);
}

TEST_F(StringFaultTest, LoneZeroNeedsNoSeek) {
  Use("00 05");
  stream_.seek_failure = STG_E_INVALIDFUNCTION;
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(1u, Consumed());
}

TEST_F(StringFaultTest, PrefixedReadAndSeekFailures) {
  UsePrefixed("00 00 00 02 48 69");
  stream_.read_failure = STG_E_INVALIDHANDLE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadString(&sink_, &end_));  // the count
  EXPECT_EQ(0u, Consumed());
  stream_.reads_until_failure = 1;  // the count arrives, its bytes do not
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(4u, Consumed());
  EXPECT_EQ(0, sink_.writes);

  stream_.read_failure = S_OK;
  UsePrefixed("00 00 00 01 41");
  stream_.seek_failure = STG_E_INVALIDFUNCTION;
  EXPECT_EQ(STG_E_INVALIDFUNCTION, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(4u, Consumed());
  EXPECT_EQ(0, sink_.writes);
}

TEST_F(StringFaultTest, SinkFailureIsTheResultAndTheStringStaysRead) {
  Use("48 69 00 05");
  sink_.write_failure = STG_E_MEDIUMFULL;
  EXPECT_EQ(STG_E_MEDIUMFULL, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(3u, Consumed());
}

TEST_F(StringFaultTest, TheStreamsSuccessCodeIsNotPassedOn) {
  Use("48 69 00");
  stream_.read_success = S_FALSE;
  EXPECT_EQ(S_OK, tslv_->loadString(&sink_, &end_));
  EXPECT_EQ(SinkBytes(u"Hi"), sink_.bytes_);
}

// On a host's stream a terminated string is found one byte at a time and
// then read whole: no Read ever reaches beyond its 00 byte.
TEST_F(StringFaultTest, TerminatedStringOnAHostsStreamIsNeverReadPastItsZero) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "41 ";
  Use((bytes + "00 05").c_str());
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
  UniqueBstr owned(text);
  EXPECT_EQ(std::u16string(3000, u'A'), Units(text));
  EXPECT_EQ(3001u, Consumed());
  EXPECT_EQ(3001u, stream_.position_);
  EXPECT_EQ(1 + 3000 + 1, stream_.reads);  // the first byte, the search, the whole
  EXPECT_EQ(3001u + 3001u, stream_.bytes_asked);
}

// A count far beyond the data costs no more than the first piece of 64 KiB,
// asked for in one Read whose short delivery ends the string.
TEST_F(StringFaultTest, CountBeyondTheDataHoldsOnlyTheFirstPiece) {
  for (const char* count : {"FF FF FF FF", "7F FF FF FF", "00 01 00 01"}) {
    SCOPED_TRACE(count);
    UsePrefixed((std::string(count) + " 48 69 21 00 41 42 43 44 45 46").c_str());
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
    UniqueBstr owned(text);
    EXPECT_EQ(u"Hi!", Units(text));
    EXPECT_EQ(14u, Consumed());
    EXPECT_EQ(2, stream_.reads);  // the count, then the first piece
    EXPECT_EQ(4u + 64 * 1024, stream_.bytes_asked);
  }
}

// What a host's Stat says plays no part: a count within 64 KiB is read in
// one call, and the whole string is consumed.
TEST_F(StringFaultTest, StatPlaysNoPartInALengthPrefixedString) {
  std::vector<BYTE> bytes = Hex("00 00 13 88");  // 5000
  bytes.resize(4 + 5000, 0x62);
  bytes.push_back(0x05);
  for (int stat = 0; stat < 3; ++stat) {
    SCOPED_TRACE(stat);
    stream_.reported_size.reset();
    stream_.stat_failure = S_OK;
    UsePrefixed(bytes);
    if (stat == 1) stream_.reported_size = 0;
    if (stat == 2) stream_.stat_failure = STG_E_INVALIDFUNCTION;
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
    UniqueBstr owned(text);
    EXPECT_EQ(std::u16string(5000, u'b'), Units(text));
    EXPECT_EQ(5004u, Consumed());
    EXPECT_EQ(2, stream_.reads);  // the count, then the bytes
    EXPECT_EQ(4u + 5000u, stream_.bytes_asked);
    BYTE next = 0;
    EXPECT_EQ(S_OK, tslv_->loadByte(&next, &end_));
    EXPECT_EQ(0x05, next);
  }
}

// A count beyond 64 KiB is read in pieces that grow with what arrived: the
// memory asked for stays within twice what arrived plus the first piece,
// and a count the data holds is read to its end.
TEST_F(StringFaultTest, LongCountsAreReadInPiecesThatGrowWithWhatArrived) {
  constexpr ULONG kArrives = 300000;
  for (const char* count : {"FF FF FF FF", "00 04 93 E0"}) {  // the second is 300000
    SCOPED_TRACE(count);
    std::vector<BYTE> bytes = Hex(count);
    bytes.resize(4 + kArrives, 0x63);
    UsePrefixed(bytes);
    stream_.reported_size = 0;
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, tslv_->loadBSTR(&text, &end_));
    UniqueBstr owned(text);
    EXPECT_EQ(std::u16string(kArrives, u'c'), Units(text));
    EXPECT_EQ(4 + kArrives, Consumed());
    EXPECT_LE(stream_.bytes_asked, 4 + 2 * kArrives + 64 * 1024);
    EXPECT_GT(stream_.reads, 2);
    stream_.reported_size.reset();
  }
}

TEST(BSTRSinkTest, EachWriteReplacesTheTextUpToItsFirstNul) {
  InternalBSTRSequentialStream sink;
  ULONG written = 99;
  EXPECT_EQ(S_OK, sink.Write(u"abc", 2, &written));  // cb does not limit the copy
  EXPECT_EQ(2u, written);
  EXPECT_EQ(S_OK, sink.Write(u"x\0yz", 8, &written));
  EXPECT_EQ(S_OK, sink.Write(nullptr, 4, nullptr));
  UniqueBstr held(sink.Detach());
  EXPECT_EQ(nullptr, held.get());

  EXPECT_EQ(S_OK, sink.Write(u"x\0yz", 8, &written));
  held.reset(sink.Detach());
  EXPECT_EQ(u"x", Units(held.get()));
  EXPECT_EQ(nullptr, sink.Detach());  // Detach hands the text out once
}

TEST(BSTRSinkTest, TheHeldTextIsACopyOfItsOwn) {
  InternalBSTRSequentialStream sink;
  ASSERT_EQ(S_OK, sink.Write(u"Hi", 6, nullptr));
  UniqueBstr first(sink.Detach());
  ASSERT_EQ(S_OK, sink.Write(first.get(), 6, nullptr));
  UniqueBstr second(sink.Detach());
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(u"Hi", Units(second.get()));
}

TEST(BSTRSinkTest, DestructionReleasesTheHeldText) {
  // The leak checker fails this test if the text stays allocated.
  InternalBSTRSequentialStream sink;
  EXPECT_EQ(S_OK, sink.Write(u"kept until the sink goes", 2, nullptr));
}

TEST(BSTRSinkTest, ReadAndReferenceCounting) {
  InternalBSTRSequentialStream sink;
  BYTE buffer[4];
  ULONG read = 5;
  EXPECT_EQ(E_NOTIMPL, sink.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(0u, read);
  EXPECT_EQ(0u, sink.AddRef());
  EXPECT_EQ(0u, sink.Release());
}

TEST(BSTRSinkTest, QueryInterfaceAnswersItsTwoInterfaces) {
  InternalBSTRSequentialStream sink;
  void* p = nullptr;
  EXPECT_EQ(S_OK, sink.QueryInterface(IID_IUnknown, &p));
  EXPECT_EQ(static_cast<ISequentialStream*>(&sink), p);
  p = nullptr;
  EXPECT_EQ(S_OK, sink.QueryInterface(IID_ISequentialStream, &p));
  EXPECT_EQ(static_cast<ISequentialStream*>(&sink), p);
  EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_IStream, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_ISTSLV, &p));
  EXPECT_EQ(E_POINTER, sink.QueryInterface(IID_IUnknown, nullptr));
}

}  // namespace
