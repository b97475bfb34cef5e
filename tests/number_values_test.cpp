// Numbers on the wire: what each save writes, what each load reads back,
// how the end flag and the unread count move, and what stream faults give.
#include <cmath>
#include <functional>
#include <tuple>

#include "component_fixture.h"
#include "nothrow_allocations.h"
#include "test_stream.h"
#include "ways_in.h"

namespace {

// The name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores.
struct SaveCase {
  const char* name;
  std::function<HRESULT(ISTSLV3*)> save;
  const char* bytes;
};

class NumberSaveTest : public ComponentTest, public ::testing::WithParamInterface<SaveCase> {};

// The save's result is checked inside the callback and the bytes outside it, so a save that
// reports success but writes the wrong form still fails.
TEST_P(NumberSaveTest, WritesTheWireBytes) {
  const SaveCase& c = GetParam();
  EXPECT_EQ(c.bytes, Written([&](ISTSLV3* t) { EXPECT_EQ(S_OK, c.save(t)); }));
}

// Fixed-width numbers go high byte first. The 8/16 form takes one byte up to 127, then two with
// the top bit set: 300 is 01 2C, written 81 2C. The 16/32 form does the same at 32767. Negative
// numbers become 0 in both. An enumeration keeps its low 16 bits as a signed number, so 65541
// gives 5, and 40000 turns negative and gives 00. A rectangle is passed as top, bottom, left,
// right but written as left, top, right, bottom.
const SaveCase kSaves[] = {
    {"Byte", [](ISTSLV3* t) { return t->saveByte(0xAB); }, "AB"},
    {"Char", [](ISTSLV3* t) { return t->saveChar(0x41); }, "41"},
    {"SChar", [](ISTSLV3* t) { return t->saveSChar(-2); }, "FE"},
    {"Short", [](ISTSLV3* t) { return t->saveShort(-2); }, "FF FE"},
    {"UShort", [](ISTSLV3* t) { return t->saveUShort(0x1234); }, "12 34"},
    {"Long", [](ISTSLV3* t) { return t->saveLong(300); }, "00 00 01 2C"},
    {"LongNegative", [](ISTSLV3* t) { return t->saveLong(-1); }, "FF FF FF FF"},
    {"ULong", [](ISTSLV3* t) { return t->saveULong(0x89ABCDEF); }, "89 AB CD EF"},
    {"Double", [](ISTSLV3* t) { return t->saveDouble(1.0); }, "3F F0 00 00 00 00 00 00"},
    {"DoubleNegative", [](ISTSLV3* t) { return t->saveDouble(-2.5); }, "C0 04 00 00 00 00 00 00"},
    {"Compact8_5", [](ISTSLV3* t) { return t->save16_8(5); }, "05"},
    {"Compact8_127", [](ISTSLV3* t) { return t->save16_8(127); }, "7F"},
    {"Compact8_128", [](ISTSLV3* t) { return t->save16_8(128); }, "80 80"},
    {"Compact8_300", [](ISTSLV3* t) { return t->save16_8(300); }, "81 2C"},
    {"Compact8_32767", [](ISTSLV3* t) { return t->save16_8(32767); }, "FF FF"},
    {"Compact8_Minus1", [](ISTSLV3* t) { return t->save16_8(-1); }, "00"},
    {"Compact8_Minus7", [](ISTSLV3* t) { return t->save16_8(-7); }, "00"},
    {"Compact16_300", [](ISTSLV3* t) { return t->save32_16(300); }, "01 2C"},
    {"Compact16_32767", [](ISTSLV3* t) { return t->save32_16(32767); }, "7F FF"},
    {"Compact16_32768", [](ISTSLV3* t) { return t->save32_16(32768); }, "80 00 80 00"},
    {"Compact16_Max", [](ISTSLV3* t) { return t->save32_16(2147483647); }, "FF FF FF FF"},
    {"Compact16_Minus1", [](ISTSLV3* t) { return t->save32_16(-1); }, "00 00"},
    {"Compact16_Min", [](ISTSLV3* t) { return t->save32_16(-2147483647 - 1); }, "00 00"},
    {"EnumLow16Bits", [](ISTSLV3* t) { return t->saveEnum(65536 + 5); }, "05"},
    {"EnumNegativeIn16Bits", [](ISTSLV3* t) { return t->saveEnum(40000); }, "00"},
    {"Twip", [](ISTSLV3* t) { return t->saveTwip(40000); }, "80 00 9C 40"},
    {"TwipNegative", [](ISTSLV3* t) { return t->saveTwip(-5); }, "00 00"},
    {"TwipPoint", [](ISTSLV3* t) { return t->saveTwipPoint(1, 70000); }, "00 01 80 01 11 70"},
    {"TwipSize", [](ISTSLV3* t) { return t->saveTwipSize(2, 3); }, "00 02 00 03"},
    {"TwipRectLeftTopRightBottom", [](ISTSLV3* t) { return t->saveTwipRect(1, 2, 3, 4); },
     "00 03 00 01 00 04 00 02"},
};

// Naming the tests after their rows lets a failure or a filter point at a row and not at an index.
INSTANTIATE_TEST_SUITE_P(Saves, NumberSaveTest, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

// A load reads one value; its result, value, end flag and the unread count
// after it are what the table says, on every way in.
using LoadCall = std::function<HRESULT(ISTSLV3*, LONGLONG*, VARIANT_BOOL*)>;

// A load and its Reads: a fixed-width value comes in one Read of its width,
// a compact one in Reads of one part each, of 1 byte in the 8/16 form and
// of 2 in the 16/32 form.
struct Load {
  LoadCall call;
  ULONG first_read;  // the bytes the first Read asks for
  // Decides what a cut first Read gives: 0 for a compact value, the bytes that arrived for a
  // fixed-width one.
  bool compact;
};

// The expectations hold for a way in that delivers the whole first Read; Over adjusts them for the
// others. The value is 64 bits wide so that both a negative LONG and a large ULONG fit unchanged.
struct LoadCase {
  const char* name;
  const char* bytes;
  Load load;
  LONGLONG value;
  VARIANT_BOOL end;
  ULONG consumed;
};

// Wraps load methods with different out-parameter types in one signature so that they can share a
// table. T must be the type the method writes. Widening keeps the sign: a SHORT of -2 stays -2,
// and a ULONG of 0x89ABCDEF stays positive.
template <typename T, typename Method>
LoadCall As(Method method) {
  return [method](ISTSLV3* t, LONGLONG* out, VARIANT_BOOL* end) {
    T value{};
    HRESULT hr = (t->*method)(&value, end);
    *out = static_cast<LONGLONG>(value);
    // The value is copied out whatever the result, so a caller can also see what a failed load
    // left behind.
    return hr;
  };
}
// The width of T doubles as the size of the Read, so T must be exactly as wide as the value on the
// wire.
template <typename T, typename Method>
Load Fixed(Method method) {
  return {As<T>(method), sizeof(T), false};
}
// The first Read is 1 byte whatever T is; loadEnum, for one, delivers this form in an INT.
template <typename T, typename Method>
Load Compact8_16(Method method) {
  return {As<T>(method), 1, true};
}
template <typename T, typename Method>
Load Compact16_32(Method method) {
  return {As<T>(method), 2, true};
}

const VARIANT_BOOL T_ = VARIANT_TRUE;
const VARIANT_BOOL F_ = VARIANT_FALSE;

// What a row gives over a way in. Where the pieces cut the first Read short
// of what the data holds, that is the end of the data there: the flag is
// set and the count lowered by what arrived; a compact value stays 0, and a
// fixed-width one is what the bytes that arrived give with zeros after,
// the whole value with its low bytes cleared. No later Read is ever cut: a
// compact form's second part is as wide as its first.
LoadCase Over(const WayIn& way, const LoadCase& c) {
  const std::size_t size = Hex(c.bytes).size();
  // A first Read that arrives whole leaves the row as it stands, including rows whose own data is
  // too short.
  if (!CutByPieces(way, c.load.first_read, size)) return c;
  LoadCase cut = c;
  cut.end = T_;
  cut.consumed = Delivered(way, c.load.first_read, size);
  // Builds a mask for the bytes that did not arrive. If 3 of the 4 bytes of 300 come in, the mask
  // is 0xFF and the expected value is 300 with its low byte cleared, 256.
  const LONGLONG low_bytes = (LONGLONG{1} << (8 * (c.load.first_read - cut.consumed))) - 1;
  cut.value = c.load.compact ? 0 : c.value & ~low_bytes;
  return cut;
}

class NumberLoadTest : public ComponentTest,
                       public ::testing::WithParamInterface<std::tuple<LoadCase, WayIn>> {
 protected:
  // A member and not a local of Open, so that what the way in needs lives through the whole test.
  WayInData in_;
};

TEST_P(NumberLoadTest, ReadsTheValue) {
  const auto& [row, way] = GetParam();
  const LoadCase c = Over(way, row);
  ASSERT_EQ(S_OK, in_.Open(tslv_, way, Hex(c.bytes)));
  // Neither -12345 nor an end flag of 7 is expected by any row, so a load that leaves an output
  // untouched is caught.
  LONGLONG value = -12345;
  VARIANT_BOOL end = 7;
  EXPECT_EQ(S_OK, c.load.call(tslv_, &value, &end));
  EXPECT_EQ(c.value, value);
  EXPECT_EQ(c.end, end);
  // No header was loaded, so the count starts at 0 and wraps below it: a 4-byte load leaves
  // 4294967292.
  EXPECT_EQ(0u - c.consumed, Unread());
}

// Running short is not an error: the load gives S_OK with the end flag set. A fixed-width value
// keeps what arrived in its high bytes, so a lone 12 read as a SHORT is 0x1200, while a cut
// compact value is 0. Using up the last byte does not set the flag. A long form holding a small
// number is accepted: 80 05 reads as 5.
const LoadCase kLoads[] = {
    {"Byte", "AB CD", Fixed<BYTE>(&ISTSLV::loadByte), 0xAB, F_, 1},
    {"Char", "41", Fixed<BYTE>(&ISTSLV::loadChar), 0x41, F_, 1},
    {"SChar", "FE", Fixed<CHAR>(&ISTSLV::loadSChar), -2, F_, 1},
    {"ByteAtEnd", "", Fixed<BYTE>(&ISTSLV::loadByte), 0, T_, 0},
    {"Short", "FF FE", Fixed<SHORT>(&ISTSLV::loadShort), -2, F_, 2},
    {"UShort", "12 34", Fixed<USHORT>(&ISTSLV::loadUShort), 0x1234, F_, 2},
    {"ShortCutShort", "12", Fixed<SHORT>(&ISTSLV::loadShort), 0x1200, T_, 1},
    {"Long", "00 00 01 2C", Fixed<LONG>(&ISTSLV::loadLong), 300, F_, 4},
    {"LongNegative", "FF FF FF FE", Fixed<LONG>(&ISTSLV::loadLong), -2, F_, 4},
    {"LongOneByte", "7F", Fixed<LONG>(&ISTSLV::loadLong), 0x7F000000, T_, 1},
    {"ULong", "89 AB CD EF", Fixed<ULONG>(&ISTSLV::loadULong), 0x89ABCDEF, F_, 4},
    {"ULongThreeBytes", "89 AB CD", Fixed<ULONG>(&ISTSLV::loadULong), 0x89ABCD00, T_, 3},
    {"Compact8Short", "7F", Compact8_16<USHORT>(&ISTSLV::load8_16), 127, F_, 1},
    {"Compact8Long", "80 80", Compact8_16<USHORT>(&ISTSLV::load8_16), 128, F_, 2},
    {"Compact8Max", "FF FF", Compact8_16<USHORT>(&ISTSLV::load8_16), 32767, F_, 2},
    {"Compact8LongFormOfSmall", "80 05", Compact8_16<USHORT>(&ISTSLV::load8_16), 5, F_, 2},
    {"Compact8CutAfterFirst", "81", Compact8_16<USHORT>(&ISTSLV::load8_16), 0, T_, 1},
    {"Compact8AtEnd", "", Compact8_16<USHORT>(&ISTSLV::load8_16), 0, T_, 0},
    {"Compact16Short", "7F FF", Compact16_32<ULONG>(&ISTSLV::load16_32), 32767, F_, 2},
    {"Compact16Long", "80 00 80 00", Compact16_32<ULONG>(&ISTSLV::load16_32), 32768, F_, 4},
    {"Compact16Max", "FF FF FF FF", Compact16_32<ULONG>(&ISTSLV::load16_32), 2147483647, F_, 4},
    {"Compact16CutInFirstPair", "01", Compact16_32<ULONG>(&ISTSLV::load16_32), 0, T_, 1},
    {"Compact16CutInSecondPair", "80 00 80", Compact16_32<ULONG>(&ISTSLV::load16_32), 0, T_, 3},
    {"Enum", "81 2C", Compact8_16<INT>(&ISTSLV::loadEnum), 300, F_, 2},
    {"EnumAtEnd", "", Compact8_16<INT>(&ISTSLV::loadEnum), 0, T_, 0},
    {"Twip", "80 00 9C 40", Compact16_32<LONG>(&ISTSLV::loadTwip), 40000, F_, 4},
    {"TwipShortForm", "00 00", Compact16_32<LONG>(&ISTSLV::loadTwip), 0, F_, 2},
};

// Each row runs over each way in, so a new row must state its expectations for uncut data and
// leave the cuts to Over.
INSTANTIATE_TEST_SUITE_P(Loads, NumberLoadTest,
                         ::testing::Combine(::testing::ValuesIn(kLoads),
                                            ::testing::ValuesIn(kWaysIn)),
                         RowAndWay<LoadCase>);

using NumberTest = ComponentTest;

// Covers signed zeros, extreme magnitudes and infinities, which a conversion through text or a
// narrower type could lose.
TEST_F(NumberTest, DoubleRoundTripsEveryBitPattern) {
  const double values[] = {0.0,   -0.0,   1.0,      -1.0,     3.141592653589793,
                           1e308, 5e-324, INFINITY, -INFINITY};
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  for (double v : values) ASSERT_EQ(S_OK, tslv_->saveDouble(v));
  // NaN is kept out of the array because it compares unequal to itself and would fail the equality
  // check in the loop.
  ASSERT_EQ(S_OK, tslv_->saveDouble(NAN));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  // The reset goes back to the start of what was written, so the header has to be read before the
  // first value.
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  for (double v : values) {
    double got = 0;
    ASSERT_EQ(S_OK, tslv_->loadDouble(&got, &end_));
    // Equality alone would let -0.0 come back as 0.0, since the two compare equal.
    EXPECT_EQ(std::signbit(v), std::signbit(got));
    EXPECT_EQ(v, got);
  }
  double got = 0;
  ASSERT_EQ(S_OK, tslv_->loadDouble(&got, &end_));
  EXPECT_TRUE(std::isnan(got));
  // The last value has been read, but no read came up short, so the end flag stays false.
  EXPECT_EQ(VARIANT_FALSE, end_);
}

// Save and load must take the edges in the same parameter order, top, bottom, left, right,
// although the wire order differs. Four distinct edges make any swap visible.
TEST_F(NumberTest, TwipShapesRoundTripIntoTheSameParameters) {
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, 1360));
  ASSERT_EQ(S_OK, tslv_->saveTwipRect(1, 2, 3, 4));
  // The two coordinates differ in width on the wire: 5 takes two bytes and 100000 takes four, so a
  // load that assumed a fixed size would lose its place.
  ASSERT_EQ(S_OK, tslv_->saveTwipPoint(5, 100000));
  ASSERT_EQ(S_OK, tslv_->saveTwipSize(7, 8));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  LONG top, bottom, left, right, x, y, cx, cy;
  ASSERT_EQ(S_OK, tslv_->loadTwipRect(&top, &bottom, &left, &right, &end_));
  EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), (std::vector<LONG>{top, bottom, left, right}));
  ASSERT_EQ(S_OK, tslv_->loadTwipPoint(&x, &y, &end_));
  EXPECT_EQ(5, x);
  EXPECT_EQ(100000, y);
  ASSERT_EQ(S_OK, tslv_->loadTwipSize(&cx, &cy, &end_));
  EXPECT_EQ(7, cx);
  EXPECT_EQ(8, cy);
  // The header set the count to the record's 18 bytes, 8 for the rectangle, 6 for the point and 4
  // for the size, and the loads have used them all.
  EXPECT_EQ(0u, Unread());
}

TEST_F(NumberTest, CutShapesLeaveUndeliveredComponentsZero) {
  // left and top whole, right cut after one byte, bottom missing
  Open(Hex("00 03 00 01 00"));
  // Starting from 9 shows that components which never arrived are set to 0 and not left alone.
  LONG top = 9, bottom = 9, left = 9, right = 9;
  EXPECT_EQ(S_OK, tslv_->loadTwipRect(&top, &bottom, &left, &right, &end_));
  EXPECT_EQ(VARIANT_TRUE, end_);
  EXPECT_EQ((std::vector<LONG>{1, 0, 3, 0}), (std::vector<LONG>{top, bottom, left, right}));
  // The lone byte of the right edge is counted as read although its value is given up.
  EXPECT_EQ(0u - 5u, Unread());
}

TEST_F(NumberTest, NullArgumentsAndMissingStreamChangeNothing) {
  LONG v = 42;
  LONG a, b, c;
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadLong(&v, &end_));  // no main stream yet
  EXPECT_EQ(42, v);
  // The rectangle checks its pointers before it looks for a stream: a null one gives E_POINTER
  // here, and the same call with all pointers in place gives E_UNEXPECTED.
  EXPECT_EQ(E_POINTER, tslv_->loadTwipRect(&a, &b, &c, nullptr, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadTwipRect(&a, &b, &c, &v, &end_));
  Open(Hex("01 02 03 04"));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadLong(nullptr, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadLong(&v, nullptr));
  // Unlike the rectangle, the point answers a null pointer with E_UNEXPECTED, so the two codes
  // cannot be treated as one rule.
  EXPECT_EQ(E_UNEXPECTED, tslv_->loadTwipPoint(&a, nullptr, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->load16_32(nullptr, &end_));
  EXPECT_EQ(0u, Unread());
  // Reading 01 02 03 04 from the start shows that none of the refused calls above took a byte.
  EXPECT_EQ(S_OK, tslv_->loadLong(&v, &end_));
  EXPECT_EQ(0x01020304, v);
}

TEST_F(NumberTest, LoadFloatIsNotImplementedAndTouchesNothing) {
  Open(Hex("01 02 03 04"));
  FLOAT f = 1.5f;
  VARIANT_BOOL end = 3;
  EXPECT_EQ(E_NOTIMPL, tslv_->loadFloat(&f, &end));
  // Null pointers get the same code, so the method answers before it looks at its arguments.
  EXPECT_EQ(E_NOTIMPL, tslv_->loadFloat(nullptr, nullptr));
  EXPECT_EQ(1.5f, f);
  EXPECT_EQ(3, end);
  EXPECT_EQ(0u, Unread());
}

// A record's length does not bound a load. Two value bytes are left, so the LONG takes AA BB and
// then 40 06 from the next header, and no end is reported.
TEST_F(NumberTest, LoadsReadOnPastTheRecordEnd) {
  // 2 bytes left in the record, another record follows.
  Open(Hex("40 05 02 AA BB 40 06 00"));
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  LONG v = 0;
  EXPECT_EQ(S_OK, tslv_->loadLong(&v, &end_));
  EXPECT_EQ(static_cast<LONG>(0xAABB4006), v);
  EXPECT_EQ(VARIANT_FALSE, end_);
  // The count went from 2 down by 4 and wrapped, which is -2 in 32 unsigned bits.
  EXPECT_EQ(4294967294u, Unread());
}

// Faults of the stream the loads read from.
class NumberFaultTest : public HostStreamTest {
 protected:
  // Eight different bytes, so a loaded value tells which position it was read from.
  NumberFaultTest() : HostStreamTest("01 02 03 04 05 06 07 08") {}
};

TEST_F(NumberFaultTest, FailingReadGivesTheStreamsCodeExceptForULong) {
  stream_.read_failure = STG_E_INVALIDHANDLE;
  LONG l = 5;
  SHORT s = 5;
  ULONG ul = 5;
  USHORT us = 5;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadLong(&l, &end_));
  // A failed read is not the end of the data, so the flag says false and the error code carries
  // the news.
  EXPECT_EQ(VARIANT_FALSE, end_);
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadShort(&s, &end_));
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->load8_16(&us, &end_));
  // The compact load clears its output even when the read fails; the 5 it held before is gone.
  EXPECT_EQ(0, us);
  EXPECT_EQ(E_FAIL, tslv_->loadULong(&ul, &end_));
  stream_.read_failure = E_UNEXPECTED;  // still E_FAIL: it is the stream's failure
  EXPECT_EQ(E_FAIL, tslv_->loadULong(&ul, &end_));
  EXPECT_EQ(0u, Unread());
}

TEST_F(NumberFaultTest, OnlyTheDoublePassesTheStreamsSuccessCodeOn) {
  stream_.read_success = S_FALSE;
  double d = 0;
  LONG l = 0;
  USHORT us = 0;
  EXPECT_EQ(S_FALSE, tslv_->loadDouble(&d, &end_));
  // Back to the first byte, so that the LONG below reads 01 02 03 04 and the compact load after it
  // finds 05.
  ASSERT_EQ(S_OK, tslv_->reset());
  EXPECT_EQ(S_OK, tslv_->loadLong(&l, &end_));
  EXPECT_EQ(0x01020304, l);
  EXPECT_EQ(S_OK, tslv_->load8_16(&us, &end_));
  EXPECT_EQ(5, us);
}

TEST_F(NumberFaultTest, FailingReadInsideAShapeKeepsEarlierComponents) {
  stream_.bytes_ = Hex("00 07 00 08 00 09 00 0A");
  stream_.read_failure = STG_E_INVALIDHANDLE;
  // One read succeeds and the next fails, which puts the fault between x and y. The count drops by
  // x's two bytes alone.
  stream_.reads_until_failure = 1;
  LONG x = 9, y = 9;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadTwipPoint(&x, &y, &end_));
  EXPECT_EQ(7, x);
  EXPECT_EQ(0, y);
  EXPECT_EQ(VARIANT_FALSE, end_);
  EXPECT_EQ(0u - 2u, Unread());

  ASSERT_EQ(S_OK, tslv_->reset());
  // Two reads now succeed. Wire order makes them left and top, so 7 and 8 arrive while right and
  // bottom are set to 0.
  stream_.reads_until_failure = 2;
  LONG top = 9, bottom = 9, left = 9, right = 9;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadTwipRect(&top, &bottom, &left, &right, &end_));
  EXPECT_EQ((std::vector<LONG>{8, 0, 7, 0}), (std::vector<LONG>{top, bottom, left, right}));
}

// Saves into a body that cannot grow.
using NumberWriteFaultTest = FullBodyTest;

// With one byte of room, each save that needs more must fail whole: none may put its first byte in
// and then report the error.
TEST_F(NumberWriteFaultTest, ABodyThatCannotGrowGivesOutOfMemoryAndTakesNothing) {
  LeaveRoom(1);
  NothrowAllocationsFail exhausted;
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveShort(0x1234));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveLong(1));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveDouble(1));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->save16_8(300));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->save32_16(40000));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveTwip(1));
  EXPECT_EQ(std::vector<BYTE>{}, Added());
  EXPECT_EQ(S_OK, tslv_->saveByte(7));  // what still fits goes in
  // The byte before took the last room, so even one byte now needs the body to grow.
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveByte(8));
  EXPECT_EQ(Hex("07"), Added());
}

// A shape's components are saved one after another, and those already in stay in. A failure before
// the last component is reported as E_FAIL, while the last one's own code comes through.
TEST_F(NumberWriteFaultTest, ShapesStopAtTheFirstComponentTheBodyCannotTake) {
  LeaveRoom(0);
  {
    // Each block ends the shortage before LeaveRoom prepares the body for the next case.
    NothrowAllocationsFail exhausted;
    EXPECT_EQ(E_FAIL, tslv_->saveTwipPoint(1, 2));
    EXPECT_EQ(std::vector<BYTE>{}, Added());
  }
  LeaveRoom(2);
  {
    NothrowAllocationsFail exhausted;
    // The first component fits; the last one's code is passed on unchanged.
    EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveTwipSize(1, 2));
    EXPECT_EQ(Hex("00 01"), Added());
  }
  LeaveRoom(4);
  {
    NothrowAllocationsFail exhausted;
    // Four bytes hold left and top, 3 and 1. The right edge fails, and as it is not the last
    // component the code is E_FAIL.
    EXPECT_EQ(E_FAIL, tslv_->saveTwipRect(1, 2, 3, 4));
    EXPECT_EQ(Hex("00 03 00 01"), Added());
  }
}

// A body is there from the instance's creation on, before any record and
// any main stream: the saves work, and the next record drops what they wrote.
TEST_F(ComponentTest, SavesNeedNoRecordOpen) {
  EXPECT_EQ(S_OK, tslv_->saveByte(1));
  EXPECT_EQ(S_OK, tslv_->save16_8(1));
  EXPECT_EQ(S_OK, tslv_->saveEnum(1));
  EXPECT_EQ(S_OK, tslv_->saveTwipRect(1, 2, 3, 4));
  BYTE block[1] = {1};
  EXPECT_EQ(S_OK, tslv_->saveBlock(block, 1));
  EXPECT_EQ(E_POINTER, tslv_->saveBlock(nullptr, 1));
  // The first three bytes come from the byte, the compact number and the enumeration, the next
  // eight from the rectangle, and the last from the block. The refused null block added nothing.
  EXPECT_EQ(Hex("01 01 01 00 03 00 01 00 04 00 02 01"), CSSTSLVTestPeer::Body(tslv_));
  ASSERT_EQ(S_OK, tslv_->startRecord(5, CSSTSLV::kDefaultSchema));
  EXPECT_EQ(std::vector<BYTE>{}, CSSTSLVTestPeer::Body(tslv_));
}

}  // namespace
