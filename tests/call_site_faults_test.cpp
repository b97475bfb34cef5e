// A fault at every call site: each scenario runs once to count the calls it
// makes on the host's streams, then once for every k with the k-th call
// failing, or delivering or taking only half with S_OK, or half with
// S_FALSE. For every k: no crash or leak, a failure code (or the end flag,
// for a read) wherever data was lost or misread, every reference given
// back, and the instance usable afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tslv/tslv.h>

#include "component_fixture.h"
#include "faulting_stream.h"
#include "value_record.h"

namespace {

constexpr LONG kLong = 0x12345678;
constexpr Fault kFaults[] = {Fault::kFail, Fault::kHalfOk, Fault::kHalfFalse, Fault::kOverclaim};

std::string Trace(const char* scenario, Fault fault, long k, long calls) {
  return std::string(scenario) + ": call " + std::to_string(k) + " of " + std::to_string(calls) +
         " " + FaultName(fault);
}

// Reading side: until a call reports a failure or the end of the data,
// every value must be the one written.
class ReadCheck {
 public:
  void Value(const char* what, HRESULT hr, VARIANT_BOOL end, bool right) {
    if (trusted_ && SUCCEEDED(hr) && end == VARIANT_FALSE) {
      EXPECT_TRUE(right) << what << " misread, reported as " << std::hex << hr;
      if (!right) trusted_ = false;  // what follows stands on the misread value
    }
    trusted_ = trusted_ && SUCCEEDED(hr) && end == VARIANT_FALSE;
  }
  void End(HRESULT hr, VARIANT_BOOL end, const TSLVHeaderDataTag& hdr) {
    if (trusted_ && SUCCEEDED(hr)) {
      EXPECT_TRUE(end == VARIANT_TRUE && hdr.recordType == 0 && hdr.byteValueLength == 0)
          << "the data does not end after the last record";
    }
  }

 private:
  bool trusted_ = true;
};

class CallSiteFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = MakeBstr(u"Gr\u00FC\u00DFe \U0001F600");
    hi_ = MakeBstr(u"Hi");
    for (BYTE i = 0; i < 10; ++i) block_[i] = static_cast<BYTE>(0xA0 + i);
  }

  ISTSLV3* NewInstance() {
    ISTSLV3* tslv = nullptr;
    EXPECT_EQ(S_OK, CreateComponent(&tslv));
    return tslv;
  }

  // Nested records holding every kind of value; false if any call failed.
  bool WriteRecords(ISTSLV3* t) {
    bool ok = true;
    auto note = [&ok](HRESULT hr) { ok = ok && SUCCEEDED(hr); };
    note(t->startRecord(1, CSSTSLV::kDefaultSchema));
    note(t->saveByte(0x41));
    note(t->saveShort(-2));
    note(t->saveLong(kLong));
    note(t->saveULong(0xFEDCBA98));
    note(t->saveDouble(2.5));
    note(t->save16_8(300));
    note(t->save32_16(70000));
    note(t->saveEnum(5));
    note(t->saveTwip(40000));
    note(t->saveTwipPoint(1, 70000));
    note(t->saveTwipSize(2, 3));
    note(t->saveTwipRect(1, 2, 3, 70000));
    note(t->startRecord(1500, 9));
    note(t->saveDate(36526.0));
    note(t->saveTime(0.5));
    note(t->saveDateTime(36526.5));
    note(t->saveBSTR(text_.get()));
    note(t->saveBSTR(hi_.get()));
    note(t->saveBlock(block_, sizeof block_));
    note(t->saveLong(kLong));
    note(t->endRecord());
    note(t->saveByte(0x42));
    note(t->endRecord());
    note(t->startRecord(2, CSSTSLV::kDefaultSchema));
    note(t->saveBSTR(text_.get()));
    note(t->endRecord());
    return ok;
  }

  // Reads back what WriteRecords wrote, value by value.
  void ReadRecords(ISTSLV3* t, ReadCheck& c) {
    TSLVHeaderDataTag h{};
    VARIANT_BOOL e = VARIANT_FALSE;
    HRESULT hr = t->loadHeader(&h, &e);
    c.Value("loadHeader", hr, e, h.recordType == 1 && h.schema == CSSTSLV::kDefaultSchema);
    BYTE b = 0;
    hr = t->loadByte(&b, &e);
    c.Value("loadByte", hr, e, b == 0x41);
    SHORT s = 0;
    hr = t->loadShort(&s, &e);
    c.Value("loadShort", hr, e, s == -2);
    LONG l = 0;
    hr = t->loadLong(&l, &e);
    c.Value("loadLong", hr, e, l == kLong);
    ULONG ul = 0;
    hr = t->loadULong(&ul, &e);
    c.Value("loadULong", hr, e, ul == 0xFEDCBA98);
    double d = 0;
    hr = t->loadDouble(&d, &e);
    c.Value("loadDouble", hr, e, d == 2.5);
    USHORT us = 0;
    hr = t->load8_16(&us, &e);
    c.Value("load8_16", hr, e, us == 300);
    ul = 0;
    hr = t->load16_32(&ul, &e);
    c.Value("load16_32", hr, e, ul == 70000);
    INT en = 0;
    hr = t->loadEnum(&en, &e);
    c.Value("loadEnum", hr, e, en == 5);
    LONG tw = 0;
    hr = t->loadTwip(&tw, &e);
    c.Value("loadTwip", hr, e, tw == 40000);
    LONG x = 0, y = 0;
    hr = t->loadTwipPoint(&x, &y, &e);
    c.Value("loadTwipPoint", hr, e, x == 1 && y == 70000);
    hr = t->loadTwipSize(&x, &y, &e);
    c.Value("loadTwipSize", hr, e, x == 2 && y == 3);
    LONG top = 0, bottom = 0, left = 0, right = 0;
    hr = t->loadTwipRect(&top, &bottom, &left, &right, &e);
    c.Value("loadTwipRect", hr, e, top == 1 && bottom == 2 && left == 3 && right == 70000);
    hr = t->readHeader(&h, &e);
    c.Value("readHeader", hr, e, h.recordType == 1500 && h.schema == 9);
    DATE date = 0;
    hr = t->loadDate(&date, &e);
    c.Value("loadDate", hr, e, date == 36526.0);
    hr = t->loadTime(&date, &e);
    c.Value("loadTime", hr, e, date == 36494.5);
    hr = t->loadDateTime(&date, &e);
    c.Value("loadDateTime", hr, e, date == 36526.5);
    BSTR text = nullptr;
    hr = t->loadBSTR(&text, &e);
    c.Value("loadBSTR", hr, e, Units(text) == Units(text_.get()));
    SysFreeString(text);
    IStream* sink = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &sink));
    hr = t->loadString(sink, &e);
    STATSTG stat{};
    sink->Stat(&stat, STATFLAG_NONAME);
    c.Value("loadString", hr, e, stat.cbSize.QuadPart == 6);
    sink->Release();
    BYTE got[sizeof block_] = {};
    hr = t->loadBlock(got, sizeof got, &e);
    c.Value("loadBlock", hr, e, std::memcmp(got, block_, sizeof got) == 0);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    hr = t->load(&v, &e);
    c.Value("load", hr, e, v.lVal == kLong);
    hr = t->loadByte(&b, &e);
    c.Value("loadByte", hr, e, b == 0x42);
    hr = t->loadHeader(&h, &e);
    c.Value("loadHeader", hr, e, h.recordType == 2);
    text = nullptr;
    hr = t->loadBSTR(&text, &e);
    c.Value("loadBSTR", hr, e, Units(text) == Units(text_.get()));
    SysFreeString(text);
    hr = t->loadHeader(&h, &e);
    c.End(hr, e, h);
  }

  // The records as the instance writes them into its own memory.
  std::vector<BYTE> CleanBytes() {
    ISTSLV3* tslv = NewInstance();
    EXPECT_EQ(S_OK, tslv->initWrite());
    EXPECT_TRUE(WriteRecords(tslv));
    BYTE* buffer = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, tslv->getWriteBuf(&buffer, &size));
    std::vector<BYTE> bytes(buffer, buffer + size);
    CoTaskMemFree(buffer);
    EXPECT_EQ(0u, tslv->Release());
    return bytes;
  }

  // Runs `scenario` once to count its calls, then once for every call and
  // every fault; the scenario checks its own results.
  void ForEveryCall(const char* name, const std::function<void(FaultPlan*, ISTSLV3*)>& scenario) {
    long calls = 0;
    {
      FaultPlan counting;
      ISTSLV3* tslv = NewInstance();
      scenario(&counting, tslv);
      EXPECT_EQ(0u, tslv->Release());
      calls = counting.calls();
    }
    ASSERT_GT(calls, 0) << name;
    for (Fault fault : kFaults) {
      for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE(Trace(name, fault, k, calls));
        FaultPlan plan(k, fault);
        ISTSLV3* tslv = NewInstance();
        scenario(&plan, tslv);
        ExpectUsable(tslv);
        EXPECT_EQ(0u, tslv->Release());
        if (HasFailure()) return;  // one report a scenario is enough to go on
      }
    }
  }

  UniqueBstr text_;
  UniqueBstr hi_;
  BYTE block_[10];
};

TEST_F(CallSiteFaultsTest, WritingIntoAHostStreamAndTakingTheBuffer) {
  const std::vector<BYTE> expected = CleanBytes();
  ForEveryCall("writing", [&](FaultPlan* plan, ISTSLV3* tslv) {
    FaultingStream host(plan);
    bool ok = SUCCEEDED(tslv->init(&host));
    ok = WriteRecords(tslv) && ok;
    BYTE* buffer = nullptr;
    ULONG size = 0;
    const HRESULT hr = tslv->getWriteBuf(&buffer, &size);
    if (ok && SUCCEEDED(hr)) {
      EXPECT_EQ(ToHex(expected), ToHex(std::vector<BYTE>(buffer, buffer + size)))
          << "getWriteBuf succeeded with other bytes";
      EXPECT_EQ(ToHex(expected), ToHex(host.bytes()))
          << "every call succeeded, the host got other bytes";
    }
    CoTaskMemFree(buffer);
    EXPECT_EQ(S_OK, tslv->close());
    EXPECT_EQ(0, host.refs());
  });
}

TEST_F(CallSiteFaultsTest, ReadingBackFromAHostStream) {
  const std::vector<BYTE> expected = CleanBytes();
  ForEveryCall("reading", [&](FaultPlan* plan, ISTSLV3* tslv) {
    FaultingStream host(plan, expected);
    ReadCheck check;
    check.Value("init", tslv->init(&host), VARIANT_FALSE, true);
    ReadRecords(tslv, check);
    EXPECT_EQ(S_OK, tslv->close());
    EXPECT_EQ(0, host.refs());
  });
}

TEST_F(CallSiteFaultsTest, WritingARecordOntoAHostTarget) {
  struct Record {
    USHORT type;
    USHORT schema;
    std::size_t body_bytes;
  };
  // Length fields of every width, a schema field, the two-word header.
  const Record records[] = {{3, 1360, 0}, {5, 1360, 200}, {5, 7, 300}, {1500, 9, 70000}};
  for (const Record& record : records) {
    std::vector<BYTE> body(record.body_bytes);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<BYTE>(i * 13);
    auto context = [&] {
      return CSSTSLV::RecordContext{record.type, record.schema, true, body.data(), body.size()};
    };
    std::vector<BYTE> expected;
    {
      FaultPlan none;
      FaultingStream target(&none);
      ISTSLV3* tslv = NewInstance();
      ASSERT_EQ(S_OK, static_cast<CSSTSLV*>(tslv)->writeRecord(context(), &target));
      expected = target.bytes();
      EXPECT_EQ(0u, tslv->Release());
    }
    ForEveryCall("writeRecord", [&](FaultPlan* plan, ISTSLV3* tslv) {
      FaultingStream target(plan);
      const HRESULT hr = static_cast<CSSTSLV*>(tslv)->writeRecord(context(), &target);
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(ToHex(expected), ToHex(target.bytes()))
            << "writeRecord succeeded with other bytes";
      }
      EXPECT_EQ(0, target.refs());
    });
  }
}

TEST_F(CallSiteFaultsTest, LoadingStringsIntoAFailingOrHalfAcceptingSink) {
  // A terminated string, a header that selects the length-prefixed form, a
  // prefixed string and the empty text of a count of 1.
  const std::vector<BYTE> data =
      Hex("47 72 C3 BC C3 9F 65 20 F0 9F 98 80 00 | 10 01 | 00 00 00 02 48 69 | 00 00 00 01 7A");
  const std::u16string texts[] = {u"Gr\u00FC\u00DFe \U0001F600", u"Hi", u""};
  ForEveryCall("loadString", [&](FaultPlan* plan, ISTSLV3* tslv) {
    std::vector<BYTE> copy = data;
    ASSERT_EQ(S_OK, tslv->initRead(copy.data(), static_cast<ULONG>(copy.size())));
    FaultingStream sink(plan);
    std::size_t received = 0;
    for (int i = 0; i < 3; ++i) {
      if (i == 1) {
        // The header right after the string: the count starts again there.
        ASSERT_EQ(S_OK, tslv->seek(0));
        TSLVHeaderDataTag hdr{};
        VARIANT_BOOL end = VARIANT_FALSE;
        ASSERT_EQ(S_OK, tslv->loadHeader(&hdr, &end));
      }
      VARIANT_BOOL end = VARIANT_FALSE;
      const HRESULT hr = tslv->loadString(&sink, &end);
      const std::size_t bytes = (texts[i].size() + 1) * sizeof(OLECHAR);
      if (SUCCEEDED(hr)) {
        // The text and its NUL unit arrived whole.
        ASSERT_EQ(received + bytes, sink.bytes().size())
            << "string " << i << " cut short, reported as " << std::hex << hr;
        std::u16string units(texts[i].size() + 1, u'\0');
        std::memcpy(units.data(), sink.bytes().data() + received, bytes);
        EXPECT_EQ(texts[i] + u'\0', units);
      }
      received = sink.bytes().size();
    }
    EXPECT_EQ(0, sink.refs());
  });
}

}  // namespace

// The faults the tables found, each on the bytes that show it: a host
// stream whose k-th call delivers half of what was asked for, with S_OK or
// S_FALSE.
struct ShortDeliveryCase {
  const char* name;
  const char* bytes;
  long short_call;  // counting init's rewind as call 1
  Fault fault;
  std::function<void(ISTSLV3*)> check;
};

class ShortDeliveryTest : public ::testing::TestWithParam<ShortDeliveryCase> {};

TEST_P(ShortDeliveryTest, IsReported) {
  const ShortDeliveryCase& c = GetParam();
  FaultPlan plan(c.short_call, c.fault);
  FaultingStream host(&plan, Hex(c.bytes));
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  ASSERT_EQ(S_OK, tslv->init(&host));
  c.check(tslv);
  EXPECT_EQ(0u, tslv->Release());
  EXPECT_EQ(0, host.refs());
}

const ShortDeliveryCase kShortDeliveries[] = {
    // The first twip arrives cut, the second whole: the value is wrong, so
    // the end flag set by the first read stays set.
    {"PointKeepsItsEndFlag", "00 01 00 02", 2, Fault::kHalfOk,
     [](ISTSLV3* t) {
       LONG x = -1, y = -1;
       VARIANT_BOOL end = VARIANT_FALSE;
       EXPECT_EQ(S_OK, t->loadTwipPoint(&x, &y, &end));
       EXPECT_EQ(VARIANT_TRUE, end);
       EXPECT_EQ(0, x);
       EXPECT_EQ(256, y);
     }},
    {"RectKeepsItsEndFlag", "00 01 00 02 00 03 00 04", 3, Fault::kHalfOk,
     [](ISTSLV3* t) {
       LONG top = -1, bottom = -1, left = -1, right = -1;
       VARIANT_BOOL end = VARIANT_FALSE;
       EXPECT_EQ(S_OK, t->loadTwipRect(&top, &bottom, &left, &right, &end));
       EXPECT_EQ(VARIANT_TRUE, end);
     }},
    {"DateTimeKeepsItsEndFlag", "00 25 68 58 00 00 C1 7A", 2, Fault::kHalfOk,
     [](ISTSLV3* t) {
       DATE date = 0;
       VARIANT_BOOL end = VARIANT_FALSE;
       EXPECT_EQ(S_OK, t->loadDateTime(&date, &end));
       EXPECT_EQ(VARIANT_TRUE, end);
     }},
    // A block cut short is counted as it arrived, so the next header is
    // found where it is.
    {"BlockCountsWhatArrived", "40 05 04 01 02 03 04 40 06 00", 5, Fault::kHalfFalse,
     [](ISTSLV3* t) {
       TSLVHeaderDataTag hdr{};
       VARIANT_BOOL end = VARIANT_FALSE;
       ASSERT_EQ(S_OK, t->loadHeader(&hdr, &end));
       BYTE block[4] = {};
       EXPECT_EQ(S_FALSE, t->loadBlock(block, 4, &end));
       EXPECT_EQ(VARIANT_TRUE, end);
       ULONG unread = 0;
       EXPECT_EQ(S_OK, t->UnreadBytesForCurRec(&unread));
       EXPECT_EQ(2u, unread);
       ASSERT_EQ(S_OK, t->loadHeader(&hdr, &end));
       EXPECT_EQ(6, hdr.recordType);
     }},
    // The whole string, read again after the scan found its 00 byte, comes
    // back cut: the data ended before the 00 byte, and the stream goes back
    // to where the string began.
    {"TerminatedStringReadAgainCut", "48 69 00", 6, Fault::kHalfOk,
     [](ISTSLV3* t) {
       BSTR text = nullptr;
       VARIANT_BOOL end = VARIANT_FALSE;
       EXPECT_EQ(E_FAIL, t->loadBSTR(&text, &end));
       EXPECT_EQ(nullptr, text);
       ULONG unread = 1;
       EXPECT_EQ(S_OK, t->UnreadBytesForCurRec(&unread));
       EXPECT_EQ(0u, unread);
       BYTE first = 0;
       EXPECT_EQ(S_OK, t->loadByte(&first, &end));
       EXPECT_EQ(0x48, first);
     }},
};

INSTANTIATE_TEST_SUITE_P(HostStream, ShortDeliveryTest, ::testing::ValuesIn(kShortDeliveries),
                         [](const auto& info) { return std::string(info.param.name); });

// A text sink that takes fewer bytes than the text, with a success code:
// the text is lost, and it is reported as every short write is.
TEST(ShortSinkTest, GivesOutOfMemory) {
  for (Fault fault : {Fault::kHalfOk, Fault::kHalfFalse}) {
    SCOPED_TRACE(FaultName(fault));
    ISTSLV3* tslv = nullptr;
    ASSERT_EQ(S_OK, CreateComponent(&tslv));
    std::vector<BYTE> bytes = Hex("48 69 00");
    ASSERT_EQ(S_OK, tslv->initRead(bytes.data(), static_cast<ULONG>(bytes.size())));
    FaultPlan plan(1, fault);
    FaultingStream sink(&plan);
    VARIANT_BOOL end = VARIANT_FALSE;
    EXPECT_EQ(E_OUTOFMEMORY, tslv->loadString(&sink, &end));
    EXPECT_EQ(3u, sink.bytes().size());
    EXPECT_EQ(0u, tslv->Release());
  }
}

// A broken host stream, whose k-th call delivers or takes half and reports
// more than it was asked for: the call fails with E_FAIL, counts nothing of
// the broken Read, leaves the end flag as it was and goes no further.
struct BrokenStreamCase {
  const char* name;
  long broken_call;  // counting init's rewind as call 1
  std::function<HRESULT(ISTSLV3*, VARIANT_BOOL*)> call;
  ULONG unread = 0;      // what the reads before the broken one counted
  long calls_after = 0;  // getWriteBuf puts the position back
};
void PrintTo(const BrokenStreamCase& c, std::ostream* os) { *os << c.name; }

class BrokenStreamTest : public ::testing::TestWithParam<BrokenStreamCase> {};

TEST_P(BrokenStreamTest, FailsCountingNothing) {
  const BrokenStreamCase& c = GetParam();
  FaultPlan plan(c.broken_call, Fault::kOverclaim);
  FaultingStream host(&plan, Hex("40 05 08 48 69 00 00 00 00 00 02 00 06"));
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  ASSERT_EQ(S_OK, tslv->init(&host));
  VARIANT_BOOL end = VARIANT_FALSE;
  EXPECT_EQ(E_FAIL, c.call(tslv, &end));
  EXPECT_EQ(c.broken_call + c.calls_after, plan.calls()) << "calls made after the broken one";
  EXPECT_EQ(VARIANT_FALSE, end);
  ULONG unread = 1;
  EXPECT_EQ(S_OK, tslv->UnreadBytesForCurRec(&unread));
  EXPECT_EQ(c.unread, unread);
  EXPECT_EQ(0u, tslv->Release());
  EXPECT_EQ(0, host.refs());
}

const BrokenStreamCase kBrokenStreams[] = {
    {"LoadByte", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       BYTE v = 0;
       return t->loadByte(&v, e);
     }},
    {"LoadLong", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       LONG v = 0;
       return t->loadLong(&v, e);
     }},
    {"LoadDouble", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       DOUBLE v = 0;
       return t->loadDouble(&v, e);
     }},
    {"Load16_32", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       ULONG v = 0;
       return t->load16_32(&v, e);
     }},
    {"LoadBlock", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       BYTE block[4] = {};
       return t->loadBlock(block, sizeof block, e);
     }},
    // The header's word, then its length field; the step before it is call 2.
    {"LoadHeaderWord", 3,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       TSLVHeaderDataTag hdr{};
       return t->loadHeader(&hdr, e);
     }},
    {"ReadHeaderLength", 3,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       TSLVHeaderDataTag hdr{};
       return t->readHeader(&hdr, e);
     },
     0u - 2u},
    // A terminated string is scanned a byte at a time from its first.
    {"LoadBSTR", 2,
     [](ISTSLV3* t, VARIANT_BOOL* e) {
       BSTR text = nullptr;
       const HRESULT hr = t->loadBSTR(&text, e);
       EXPECT_EQ(nullptr, text);
       return hr;
     }},
    // Stat, the position, the start, then the Read of the whole stream.
    {"GetWriteBuf", 5,
     [](ISTSLV3* t, VARIANT_BOOL*) {
       BYTE* buffer = nullptr;
       ULONG size = 1;
       const HRESULT hr = t->getWriteBuf(&buffer, &size);
       CoTaskMemFree(buffer);
       EXPECT_EQ(0u, size);
       return hr;
     },
     0, 1},
    // The header word of a top-level record written to the host's stream.
    {"EndRecord", 2,
     [](ISTSLV3* t, VARIANT_BOOL*) {
       EXPECT_EQ(S_OK, t->startRecord(5, CSSTSLV::kDefaultSchema));
       EXPECT_EQ(S_OK, t->saveByte(0x41));
       return t->endRecord();
     }},
};

INSTANTIATE_TEST_SUITE_P(HostStream, BrokenStreamTest, ::testing::ValuesIn(kBrokenStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// A text sink that says it took more than the text: broken, and the text
// cannot be known to have arrived.
TEST(BrokenSinkTest, GivesFail) {
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  std::vector<BYTE> bytes = Hex("48 69 00");
  ASSERT_EQ(S_OK, tslv->initRead(bytes.data(), static_cast<ULONG>(bytes.size())));
  FaultPlan plan(1, Fault::kOverclaim);
  FaultingStream sink(&plan);
  VARIANT_BOOL end = VARIANT_FALSE;
  EXPECT_EQ(E_FAIL, tslv->loadString(&sink, &end));
  EXPECT_EQ(0u, tslv->Release());
  EXPECT_EQ(0, sink.refs());
}
