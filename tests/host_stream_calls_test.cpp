// A host's stream given through init meets exactly the calls the component
// has always made on it, in their order: every read, seek, size query and
// write, with what each asked for and what it got. Faster ways of working on
// the component's own memory must leave these untouched.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "component_fixture.h"
#include "recording_stream.h"

namespace {

using Calls = std::vector<std::string>;
using Steps = std::function<void(ISTSLV3*)>;

// One host stream and the calls expected on it. In the call texts, "Read 4:1" is a read that asked
// for four bytes and got one. Each case must match in full, so an extra call fails it as surely as
// a missing one.
struct CallCase {
  const char* name;
  std::string bytes;  // the host stream's contents, in hex
  Steps steps;        // run after init, whose own calls are not counted
  Calls calls;
};

// Every load needs somewhere to put its end flag. The cases share this one and none looks at it,
// since only the recorded calls are compared.
VARIANT_BOOL end_flag = VARIANT_FALSE;

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Loads n headers in a row and ignores what they hold and return. From the second on, a call may
// first have to get past the value of the record before.
void LoadHeaders(ISTSLV3* tslv, int n) {
  TSLVHeaderDataTag hdr{};
  for (int i = 0; i < n; ++i) tslv->loadHeader(&hdr, &end_flag);
}

const std::vector<CallCase> kCases = {
    {"loadHeader, one-byte length",
     "40 05 01 41",
     [](ISTSLV3* t) { LoadHeaders(t, 1); },
     {"Seek 0 cur", "Read 2:2", "Read 1:1"}},
    {"loadHeader, schema and two-byte length",
     "A0 05 00 07 00 01 41",
     [](ISTSLV3* t) { LoadHeaders(t, 1); },
     {"Seek 0 cur", "Read 2:2", "Read 2:2", "Read 2:2"}},
    {"loadHeader, two-word header and four-byte length",
     "C4 00 04 00 00 00 00 01 41",
     [](ISTSLV3* t) { LoadHeaders(t, 1); },
     {"Seek 0 cur", "Read 2:2", "Read 2:2", "Read 4:4"}},
    {"loadHeader steps over the value and finds the end",
     "40 05 02 41 42",
     [](ISTSLV3* t) { LoadHeaders(t, 2); },
     {"Seek 0 cur", "Read 2:2", "Read 1:1", "Seek 0 cur ?", "Stat", "Seek 2 cur", "Read 2:0"}},
    {"loadHeader moves back after reading past the record",
     "40 05 01 41 00 06 00 00",
     [](ISTSLV3* t) {
       LoadHeaders(t, 1);
       LONG v = 0;
       // The long takes offsets 3 to 6, though the record ends at 4. The next loadHeader therefore
       // seeks -3 from offset 7 before it reads the header 00 06.
       t->loadLong(&v, &end_flag);
       LoadHeaders(t, 1);
     },
     {"Seek 0 cur", "Read 2:2", "Read 1:1", "Read 4:4", "Seek -3 cur", "Read 2:2"}},
    {"loadHeader cut inside the length field",
     "80 05 01",
     [](ISTSLV3* t) { LoadHeaders(t, 1); },
     {"Seek 0 cur", "Read 2:2", "Read 2:1"}},
    {"readHeader inside a record",
     "40 01 04 40 02 01 41",
     [](ISTSLV3* t) {
       LoadHeaders(t, 1);
       TSLVHeaderDataTag hdr{};
       // The nested header is read where the stream stands, at offset 3. There is no seek before
       // it, so the outer record's value is entered and not stepped over.
       t->readHeader(&hdr, &end_flag);
     },
     {"Seek 0 cur", "Read 2:2", "Read 1:1", "Read 2:2", "Read 1:1"}},
    {"fixed-width loads",
     "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16",
     [](ISTSLV3* t) {
       BYTE b = 0;
       CHAR c = 0;
       SHORT s = 0;
       USHORT us = 0;
       LONG l = 0;
       ULONG ul = 0;
       DOUBLE d = 0;
       t->loadByte(&b, &end_flag);
       t->loadChar(&b, &end_flag);
       t->loadSChar(&c, &end_flag);
       t->loadShort(&s, &end_flag);
       t->loadUShort(&us, &end_flag);
       t->loadLong(&l, &end_flag);
       t->loadULong(&ul, &end_flag);
       // The seven loads before this one take 15 of the 22 bytes, so the double asks for 8 and
       // gets 7.
       t->loadDouble(&d, &end_flag);
       FLOAT f = 0;
       // This adds no call: the expected list ends with the read for the double.
       t->loadFloat(&f, &end_flag);
     },
     {"Read 1:1", "Read 1:1", "Read 1:1", "Read 2:2", "Read 2:2", "Read 4:4", "Read 4:4",
      "Read 8:7"}},
    {"compact forms, enumerations and twips",
     "05 81 2C 01 2C 80 00 80 00 7F 00 05",
     [](ISTSLV3* t) {
       USHORT us = 0;
       ULONG ul = 0;
       INT e = 0;
       LONG twip = 0;
       t->load8_16(&us, &end_flag);
       // The first byte, 81, has its high bit set, so a second one-byte read follows. The 05
       // before it was complete in one.
       t->load8_16(&us, &end_flag);
       t->load16_32(&ul, &end_flag);
       // 80 00 announces a second word in the same way and makes two reads of two bytes; 01 2C
       // above took one.
       t->load16_32(&ul, &end_flag);
       t->loadEnum(&e, &end_flag);
       t->loadTwip(&twip, &end_flag);
     },
     {"Read 1:1", "Read 1:1", "Read 1:1", "Read 2:2", "Read 2:2", "Read 2:2", "Read 1:1",
      "Read 2:2"}},
    {"points, sizes and rectangles",
     "00 01 00 02 00 03 00 04 00 05 80 00 00 06 00 07 00 08",
     [](ISTSLV3* t) {
       LONG a = 0, b = 0, c = 0, d = 0;
       t->loadTwipPoint(&a, &b, &end_flag);
       t->loadTwipSize(&a, &b, &end_flag);
       // The rectangle's second coordinate is the long form 80 00 00 06 and takes two reads, so
       // the eight coordinates of this case make nine reads.
       t->loadTwipRect(&a, &b, &c, &d, &end_flag);
     },
     {"Read 2:2", "Read 2:2", "Read 2:2", "Read 2:2", "Read 2:2", "Read 2:2", "Read 2:2",
      "Read 2:2", "Read 2:2"}},
    {"a load cut short",
     "12",
     [](ISTSLV3* t) {
       LONG l = 0;
       t->loadLong(&l, &end_flag);
       // With nothing left, the stream is still asked again and gives 0 bytes.
       t->loadLong(&l, &end_flag);
     },
     {"Read 4:1", "Read 4:0"}},
    {"dates and times",
     "00 25 68 58 00 00 C1 7A 00 25 68 58 00 00 C1 7A",
     [](ISTSLV3* t) {
       DATE date = 0;
       // Date and time are two separate reads of four bytes; the two loads after this take one
       // such read each.
       t->loadDateTime(&date, &end_flag);
       t->loadDate(&date, &end_flag);
       t->loadTime(&date, &end_flag);
     },
     {"Read 4:4", "Read 4:4", "Read 4:4", "Read 4:4"}},
    {"variants",
     "00 07 00 00 00 09 41 00",
     [](ISTSLV3* t) {
       VARIANT v;
       VariantInit(&v);
       // The type in vt must be set before the call, because it picks the read: two bytes for
       // VT_I2, four for VT_I4, a search for the 00 byte for VT_BSTR.
       v.vt = VT_I2;
       t->load(&v, &end_flag);
       v.vt = VT_I4;
       t->load(&v, &end_flag);
       v.vt = VT_BSTR;
       t->load(&v, &end_flag);
       VariantClear(&v);
     },
     {"Read 2:2", "Read 4:4", "Read 1:1", "Read 1:1", "Seek -2 cur", "Read 2:2"}},
    {"blocks",
     "01 02 03 04 05",
     [](ISTSLV3* t) {
       BYTE block[8] = {};
       // A block of no bytes never reaches the stream, so the expected list starts with the block
       // of 3.
       t->loadBlock(block, 0, &end_flag);
       t->loadBlock(block, 3, &end_flag);
       t->loadBlock(block, 8, &end_flag);
     },
     {"Read 3:3", "Read 8:2"}},
    {"terminated strings",
     "48 69 00 00 41",
     [](ISTSLV3* t) {
       BSTR text = nullptr;
       // The end is found one byte at a time; then the stream goes back 3 and the string is read
       // whole, with its 00 byte.
       t->loadBSTR(&text, &end_flag);
       SysFreeString(text);
       // An empty string is finished once its 00 byte is read: no seek back, no second read.
       t->loadBSTR(&text, &end_flag);
       SysFreeString(text);
       // No 00 byte follows the 41. The read that gets nothing ends the search, and the seek of -1
       // puts the stream back at the start of the string.
       t->loadBSTR(&text, &end_flag);
       SysFreeString(text);
     },
     {"Read 1:1", "Read 1:1", "Read 1:1", "Seek -3 cur", "Read 3:3", "Read 1:1", "Read 1:1",
      "Read 1:0", "Seek -1 cur"}},
    {"a terminated string longer than its first read", Repeated("41 ", 300) + "00",
     [](ISTSLV3* t) {
       BSTR text = nullptr;
       t->loadBSTR(&text, &end_flag);
       SysFreeString(text);
     },
     [] {
       Calls calls(301, "Read 1:1");  // the first byte, then each up to the 00 byte
       // 300 bytes of text and the 00 byte.
       calls.push_back("Seek -301 cur");
       calls.push_back("Read 301:301");
       return calls;
     }()},
    {"length-prefixed strings",
     "10 05 00 00 00 03 48 69 00 00 00 00 01 41 00 00 00 00",
     [](ISTSLV3* t) {
       LoadHeaders(t, 1);
       BSTR text = nullptr;
       for (int i = 0; i < 3; ++i) {
         // The header 10 05 makes strings start with a four-byte length. Length 3 is read in one
         // go, length 1 is stepped over with a seek, and length 0 needs no further call.
         t->loadBSTR(&text, &end_flag);
         SysFreeString(text);
       }
     },
     {"Seek 0 cur", "Read 2:2", "Read 4:4", "Read 3:3", "Read 4:4", "Seek 1 cur", "Read 4:4"}},
    {"a length-prefixed string the data cuts short",
     "10 05 00 00 01 2C 41 41 41 41 41 41 41 41 41 41",
     [](ISTSLV3* t) {
       LoadHeaders(t, 1);
       BSTR text = nullptr;
       // The length 00 00 01 2C is 300. All of it is asked for in one read although only ten bytes
       // remain, and no seek back follows.
       t->loadBSTR(&text, &end_flag);
       SysFreeString(text);
     },
     {"Seek 0 cur", "Read 2:2", "Read 4:4", "Read 300:10"}},
    {"moving about and the size",
     "40 05 01 41 40 06 00",
     [](ISTSLV3* t) {
       ULONG size = 0;
       t->Size(&size);
       t->seek(4);
       t->seek(-2);
       t->reset();
       // Makes no stream call, so the seek from reset is the last one expected.
       t->UnreadBytesForCurRec(&size);
     },
     {"Stat", "Seek 4 cur", "Seek -2 cur", "Seek 0 set"}},
    {"a top-level record written into the host's stream",
     "",
     [](ISTSLV3* t) {
       t->startRecord(5, 7);
       t->saveLong(300);
       t->saveBSTR(nullptr);  // writes nothing at all
       // The length byte comes before the four value bytes, and no seek goes back to fill it in,
       // so the value must be held until its size is known.
       t->endRecord();
       // Type 2000 takes a header of two words. Schema 1360 needs no schema field and an empty
       // value no length, so two writes are all.
       t->startRecord(2000, 1360);
       t->endRecord();
     },
     {"Write 2:2", "Write 2:2", "Write 1:1", "Write 4:4", "Write 2:2", "Write 2:2"}},
    {"the write buffer of the host's stream",
     "40 05 01 41",
     [](ISTSLV3* t) {
       LoadHeaders(t, 1);
       BYTE* buffer = nullptr;
       ULONG size = 0;
       // The whole stream is read from its start, then the position after the header, 3, is
       // restored. The caller frees the buffer.
       t->getWriteBuf(&buffer, &size);
       CoTaskMemFree(buffer);
     },
     {"Seek 0 cur", "Read 2:2", "Read 1:1", "Stat", "Seek 0 cur ?", "Seek 0 set", "Read 4:4",
      "Seek 3 set"}},
};

TEST(HostStreamCallsTest, EachMethodMakesTheSameCallsInTheSameOrder) {
  for (const CallCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingStream stream(Hex(c.bytes));
    ISTSLV3* tslv = nullptr;
    ASSERT_EQ(S_OK, CreateComponent(&tslv));
    ASSERT_EQ(S_OK, tslv->init(&stream));
    // The one call init makes is checked here and then cleared, so that the lists above hold only
    // what the steps cause.
    ASSERT_EQ(stream.calls, Calls{"Seek 0 set"});
    stream.calls.clear();
    c.steps(tslv);
    EXPECT_EQ(stream.calls, c.calls);
    // The count must reach 0 here, and the component must have let go of the stream by then,
    // because the stream is a local that ends with this turn of the loop.
    EXPECT_EQ(0u, tslv->Release());
    EXPECT_EQ(0, stream.refs());
  }
}

}  // namespace
