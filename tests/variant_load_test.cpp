// load: which member each tag fills and how far, what unsupported tags and
// VT_R4 leave alone, and how a string already in the variant fares.
#include <cstdint>
#include <cstring>
#include <tuple>

#include "component_fixture.h"
#include "test_stream.h"
#include "value_record.h"
#include "ways_in.h"

namespace {

// Loads values through a VARIANT and compares its raw bytes, so that a write outside the expected
// member shows up. Filled prepares a variant with a known pattern, a test opens a stream of hex
// bytes and calls load, and BytesOf or MemberHex then reads the memory back. The fixture's end_
// and Unread tell whether the data ran out and how far reading went. Tables drive the numeric and
// the refused tags; strings, bad arguments and stream failures have tests of their own.
constexpr BYTE kFill = 0xCC;

// A variant whose every byte is kFill except its tag.
VARIANT Filled(VARTYPE vt) {
  VARIANT v;
  // For VT_BSTR this leaves a bstrVal that points to no string, so load must overwrite it without
  // freeing it.
  std::memset(&v, kFill, sizeof v);
  v.vt = vt;
  return v;
}

// Copying the whole object lets comparisons see padding and unused union bytes too.
std::vector<BYTE> BytesOf(const VARIANT& v) {
  std::vector<BYTE> bytes(sizeof v);
  std::memcpy(bytes.data(), &v, sizeof v);
  return bytes;
}

class VariantLoadTest : public ComponentTest {
 protected:
  // A variant load must leave every byte outside the member alone.
  static void ExpectOnlyTheMemberWritten(const VARIANT& v, size_t width) {
    const std::vector<BYTE> bytes = BytesOf(v);
    // The value members tested here share one union, so the offset of llVal serves for them all.
    const size_t member = offsetof(VARIANT, llVal);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // With VT_I2 and the member at offset 8, bytes 8 and 9 are skipped and byte 10 onwards must
      // still hold CC.
      if (i >= member && i < member + width) continue;
      if (i < sizeof(VARTYPE)) continue;  // the tag itself
      EXPECT_EQ(kFill, bytes[i]) << "byte " << i;
    }
  }
};

// One load: the hex input, the tag, and what must follow. Width and consumed are separate because
// the bytes read can be fewer than those written: the Date case reads 4 and fills 8.
struct MemberCase {
  const char* name;
  VARTYPE vt;
  const char* bytes;
  size_t width;        // of the member written
  const char* member;  // its bytes afterwards, in the host's order
  VARIANT_BOOL end;
  ULONG consumed;
};

class VariantMemberTest : public VariantLoadTest,
                          public ::testing::WithParamInterface<std::tuple<MemberCase, WayIn>> {
 protected:
  WayInData in_;
};

std::string MemberHex(const VARIANT& v, size_t width) {
  std::vector<BYTE> bytes(width);
  std::memcpy(bytes.data(), &v.llVal, width);
  return ToHex(bytes);
}

// Gives expected bytes as this machine stores them, since the stream is big-endian and the member
// is not always: 300 as a LONG is 2C 01 00 00 on a little-endian host.
template <typename T>
std::string HostBytes(T value) {
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return ToHex(bytes);
}

struct Outcome {
  std::string member;
  VARIANT_BOOL end;
  ULONG consumed;
};

// The host's bytes of the number whose wire bytes, most significant first,
// are `wire`; a double travels as its 64 bits.
std::string HostOrder(const std::vector<BYTE>& wire) {
  std::uint64_t value = 0;
  for (BYTE b : wire) value = value << 8 | b;
  switch (wire.size()) {
    case 1:
      return HostBytes(static_cast<std::uint8_t>(value));
    case 2:
      return HostBytes(static_cast<std::uint16_t>(value));
    case 4:
      return HostBytes(static_cast<std::uint32_t>(value));
    default:
      return HostBytes(value);
  }
}

// What a row gives over a way in. The typed load reads its value in one
// Read of the member's width (VT_DATE: of the day number's 4 bytes), which
// pieces of fewer cut: the end of the data there, the value what the bytes
// that arrived give with zeros after. The DATE made of a day number is the
// same on every way in, and the memory rows pin it: for VT_DATE the member
// is the one initRead's load makes of the day number as it arrived.
Outcome Over(const WayIn& way, const MemberCase& c) {
  const std::vector<BYTE> bytes = Hex(c.bytes);
  const auto asked = static_cast<ULONG>(c.vt == VT_DATE ? 4 : c.width);
  if (!CutByPieces(way, asked, bytes.size())) return {c.member, c.end, c.consumed};
  const ULONG got = Delivered(way, asked, bytes.size());
  std::vector<BYTE> arrived(bytes.begin(), bytes.begin() + got);
  arrived.resize(asked);
  Outcome cut{HostOrder(arrived), VARIANT_TRUE, got};
  if (c.vt == VT_DATE) {
    ReadInMemory(arrived, [&](ISTSLV3* t) {
      VARIANT v = Filled(VT_DATE);
      VARIANT_BOOL end = VARIANT_FALSE;
      EXPECT_EQ(S_OK, t->load(&v, &end));
      cut.member = MemberHex(v, c.width);
    });
  }
  return cut;
}

TEST_P(VariantMemberTest, FillsOnlyTheMemberOfTheTag) {
  const auto& [c, way] = GetParam();
  const Outcome want = Over(way, c);
  ASSERT_EQ(S_OK, in_.Open(tslv_, way, Hex(c.bytes)));
  VARIANT v = Filled(c.vt);
  end_ = 5;
  EXPECT_EQ(S_OK, tslv_->load(&v, &end_));
  EXPECT_EQ(c.vt, v.vt);
  EXPECT_EQ(want.member, MemberHex(v, c.width));
  ExpectOnlyTheMemberWritten(v, c.width);
  EXPECT_EQ(want.end, end_);
  EXPECT_EQ(0u - want.consumed, Unread());
}

// kMembers keeps c_str pointers into these strings, so they must stay defined above it, in this
// file, and must not change.
const std::string kMinus2Short = HostBytes<SHORT>(-2);
// A lone byte 12 is the high half of the number and the missing low half counts as zero, hence
// 0x1200.
const std::string kShortCut = HostBytes<SHORT>(0x1200);
const std::string k300 = HostBytes<LONG>(300);
const std::string kOne = HostBytes<DOUBLE>(1.0);
const std::string kDate2000 = HostBytes<DATE>(36526.0);
const std::string kUShort = HostBytes<USHORT>(0x1234);
const std::string kULong = HostBytes<ULONG>(0x89ABCDEF);
const std::string kULongCut = HostBytes<ULONG>(0x89000000);

// Short input is no error here: load returns S_OK, fills what is missing with zeros and sets end
// to true. Input of just the right length leaves end false, and the spare 01 in the I1 case shows
// that only one byte is taken.
const MemberCase kMembers[] = {
    {"I2", VT_I2, "FF FE", 2, kMinus2Short.c_str(), VARIANT_FALSE, 2},
    {"I2Cut", VT_I2, "12", 2, kShortCut.c_str(), VARIANT_TRUE, 1},
    {"I4", VT_I4, "00 00 01 2C", 4, k300.c_str(), VARIANT_FALSE, 4},
    {"R8", VT_R8, "3F F0 00 00 00 00 00 00", 8, kOne.c_str(), VARIANT_FALSE, 8},
    {"Date", VT_DATE, "00 25 68 58", 8, kDate2000.c_str(), VARIANT_FALSE, 4},
    {"I1", VT_I1, "FE 01", 1, "FE", VARIANT_FALSE, 1},
    {"UI1", VT_UI1, "AB", 1, "AB", VARIANT_FALSE, 1},
    {"UI1AtTheEnd", VT_UI1, "", 1, "00", VARIANT_TRUE, 0},
    {"UI2", VT_UI2, "12 34", 2, kUShort.c_str(), VARIANT_FALSE, 2},
    {"UI4", VT_UI4, "89 AB CD EF", 4, kULong.c_str(), VARIANT_FALSE, 4},
    {"UI4Cut", VT_UI4, "89", 4, kULongCut.c_str(), VARIANT_TRUE, 1},
};

INSTANTIATE_TEST_SUITE_P(Members, VariantMemberTest,
                         ::testing::Combine(::testing::ValuesIn(kMembers),
                                            ::testing::ValuesIn(kWaysIn)),
                         RowAndWay<MemberCase>);

TEST_F(VariantLoadTest, StringIntoBstrVal) {
  Open(Hex("48 69 00 05"));
  VARIANT v = Filled(VT_BSTR);
  EXPECT_EQ(S_OK, tslv_->load(&v, &end_));
  // The caller owns the loaded string; the guard frees it even when a check fails.
  UniqueBstr text(v.bstrVal);
  EXPECT_EQ(u"Hi", Units(text.get()));
  ExpectOnlyTheMemberWritten(v, sizeof(BSTR));
  // Both letters and the closing 00 are consumed, while the 05 behind them stays.
  EXPECT_EQ(0u - 3u, Unread());

  // No text: bstrVal becomes null.
  Open(Hex("00"));
  // Filling again makes sure that a null found below was written by this load.
  v = Filled(VT_BSTR);
  EXPECT_EQ(S_OK, tslv_->load(&v, &end_));
  EXPECT_EQ(nullptr, v.bstrVal);
}

TEST_F(VariantLoadTest, StringAlreadyHeldIsNeitherReleasedNorKeptOnSuccess) {
  UniqueBstr old = MakeBstr(u"old");  // freed here; a release by load would free it twice
  Open(Hex("48 69 00"));
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = old.get();
  EXPECT_EQ(S_OK, tslv_->load(&v, &end_));
  UniqueBstr text(v.bstrVal);
  // The old string is still allocated at this point, so a new one cannot have its address.
  EXPECT_NE(old.get(), text.get());
  EXPECT_EQ(u"Hi", Units(text.get()));
  EXPECT_EQ(u"old", Units(old.get()));
}

TEST_F(VariantLoadTest, StringAlreadyHeldStaysOnFailure) {
  UniqueBstr old = MakeBstr(u"old");
  Open(Hex("48 69"));  // cut off before its 00 byte
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = old.get();
  EXPECT_EQ(E_FAIL, tslv_->load(&v, &end_));
  // The caller still owns the old string, and the guard frees it once.
  EXPECT_EQ(old.get(), v.bstrVal);
  EXPECT_EQ(VT_BSTR, v.vt);
}

// Tags that load refuses, and VT_R4: nothing is read and nothing changes.
class VariantRefusedTest : public VariantLoadTest,
                           public ::testing::WithParamInterface<std::pair<VARTYPE, HRESULT>> {};

TEST_P(VariantRefusedTest, ConsumesNothing) {
  const auto [vt, result] = GetParam();
  Open(Hex("00 00 01 2C"));
  VARIANT v = Filled(vt);
  const std::vector<BYTE> before = BytesOf(v);
  end_ = 5;
  EXPECT_EQ(result, tslv_->load(&v, &end_));
  EXPECT_EQ(before, BytesOf(v));
  EXPECT_EQ(5, end_);
  EXPECT_EQ(0u, Unread());
  // Reading 300 from 00 00 01 2C shows that the refused load left the position at the first byte.
  LONG next = 0;
  EXPECT_EQ(S_OK, tslv_->loadLong(&next, &end_));
  EXPECT_EQ(300, next);
}

// The whole tag must match, not just its low bits: 0x0103 ends in the value of VT_I4 and is still
// refused, and VT_R4 gives E_NOTIMPL only without VT_BYREF.
INSTANTIATE_TEST_SUITE_P(
    Tags, VariantRefusedTest,
    ::testing::Values(std::pair<VARTYPE, HRESULT>{VT_R4, E_NOTIMPL},
                      std::pair<VARTYPE, HRESULT>{VT_EMPTY, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_NULL, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_CY, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_BOOL, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_VARIANT, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_I8, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_UI8, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_INT, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_UINT, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_I4 | VT_BYREF, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_UI1 | VT_ARRAY, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_BSTR | VT_VECTOR, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_R4 | VT_BYREF, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{VT_I2 | 0x8000, E_UNEXPECTED},
                      std::pair<VARTYPE, HRESULT>{0x0103, E_UNEXPECTED}),
    [](const auto& info) {
      char name[24];
      std::snprintf(name, sizeof name, "Tag%04X", info.param.first);
      return std::string(name);
    });

TEST_F(VariantLoadTest, NullArgumentsAndNoMainStreamChangeNothing) {
  VARIANT v = Filled(VT_I4);
  const std::vector<BYTE> before = BytesOf(v);
  end_ = 5;
  EXPECT_EQ(E_UNEXPECTED, tslv_->load(&v, &end_));  // no main stream yet
  // Without a stream even VT_R4 gives E_UNEXPECTED, so the missing stream takes precedence over
  // E_NOTIMPL.
  v.vt = VT_R4;
  EXPECT_EQ(E_UNEXPECTED, tslv_->load(&v, &end_));
  // The tag goes back to VT_I4 so that the comparison with the earlier bytes holds.
  v.vt = VT_I4;
  Open(Hex("00 00 01 2C"));
  EXPECT_EQ(E_UNEXPECTED, tslv_->load(nullptr, &end_));
  EXPECT_EQ(E_UNEXPECTED, tslv_->load(&v, nullptr));
  EXPECT_EQ(before, BytesOf(v));
  EXPECT_EQ(5, end_);
  EXPECT_EQ(0u, Unread());
}

// After a failing read the results are those of the typed loads.
class VariantFaultTest : public HostStreamTest {
 protected:
  // The eight bytes are the big-endian double 1.0, which the last step of the test loads.
  VariantFaultTest() : HostStreamTest("3F F0 00 00 00 00 00 00") {}
};

TEST_F(VariantFaultTest, ResultsAreThoseOfTheTypedLoads) {
  stream_.read_failure = STG_E_INVALIDHANDLE;
  VARIANT v = Filled(VT_I4);
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->load(&v, &end_));
  v.vt = VT_UI4;
  // The unsigned load reports a plain E_FAIL, where the signed one passes on the stream's own
  // code.
  EXPECT_EQ(E_FAIL, tslv_->load(&v, &end_));
  v.vt = VT_DATE;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->load(&v, &end_));
  // A failed date load still writes its member, setting it to zero.
  EXPECT_EQ(0.0, v.date);
  // The date load has changed the union, so the pattern is laid down afresh before the string
  // case.
  v = Filled(VT_BSTR);
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->load(&v, &end_));
  EXPECT_EQ(BytesOf(Filled(VT_BSTR)), BytesOf(v));  // the variant kept what it held

  stream_.read_failure = S_OK;
  stream_.read_success = S_FALSE;
  v.vt = VT_R8;
  // A success code other than S_OK passes through with the value complete, and 1.0 shows that the
  // failed loads took no bytes.
  EXPECT_EQ(S_FALSE, tslv_->load(&v, &end_));
  EXPECT_EQ(1.0, v.dblVal);
}

}  // namespace
