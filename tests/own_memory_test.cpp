// The component reads its own memory in place, keeping the position itself;
// that must never show. The same random calls are made on an instance over
// its own copy of some bytes (initRead), or its own buffer (initWrite), and
// on one over a host's stream of the same bytes (init), which meets every
// call: every result, value, end flag, unread count, size and write buffer
// must agree.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "component_fixture.h"

namespace {

// What one call gave, in a form two instances can be compared by.
struct Seen {
  std::string call;
  HRESULT hr = S_OK;
  std::vector<std::uint64_t> values;
  VARIANT_BOOL end = VARIANT_FALSE;
  ULONG unread = 0;

  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << s.call << " hr " << std::hex << s.hr << std::dec << " end " << s.end << " unread "
     << s.unread << " values";
  for (std::uint64_t v : s.values) os << " " << v;
  return os;
}

template <typename T>
std::uint64_t Bits(T value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

// Makes call number `which` with arguments drawn from `draw`, on `tslv`. A
// seek goes no further forward than `seek_room`.
Seen Call(ISTSLV3* tslv, unsigned which, std::uint32_t draw, LONG seek_room) {
  Seen s;
  VARIANT_BOOL end = VARIANT_FALSE;
  switch (which % 24) {
    case 0:
    case 1: {
      TSLVHeaderDataTag hdr{};
      s.call = which % 24 == 0 ? "loadHeader" : "readHeader";
      s.hr = which % 24 == 0 ? tslv->loadHeader(&hdr, &end) : tslv->readHeader(&hdr, &end);
      s.values = {hdr.recordType, hdr.schema, hdr.byteValueLength, hdr.headerLength};
      break;
    }
    case 2: {
      BYTE v = 0;
      s.call = "loadByte";
      s.hr = tslv->loadByte(&v, &end);
      s.values = {v};
      break;
    }
    case 3: {
      SHORT v = 0;
      s.call = "loadShort";
      s.hr = tslv->loadShort(&v, &end);
      s.values = {Bits(v)};
      break;
    }
    case 4: {
      LONG v = 0;
      s.call = "loadLong";
      s.hr = tslv->loadLong(&v, &end);
      s.values = {Bits(v)};
      break;
    }
    case 5: {
      ULONG v = 0;
      s.call = "loadULong";
      s.hr = tslv->loadULong(&v, &end);
      s.values = {v};
      break;
    }
    case 6: {
      DOUBLE v = 0;
      s.call = "loadDouble";
      s.hr = tslv->loadDouble(&v, &end);
      s.values = {Bits(v)};
      break;
    }
    case 7: {
      USHORT a = 0;
      ULONG b = 0;
      s.call = "load8_16, load16_32";
      s.hr = tslv->load8_16(&a, &end);
      s.values = {a, static_cast<std::uint64_t>(end)};
      s.hr |= tslv->load16_32(&b, &end);
      s.values.push_back(b);
      break;
    }
    case 8: {
      LONG top = 0, bottom = 0, left = 0, right = 0;
      s.call = "loadTwipRect";
      s.hr = tslv->loadTwipRect(&top, &bottom, &left, &right, &end);
      s.values = {Bits(top), Bits(bottom), Bits(left), Bits(right)};
      break;
    }
    case 9: {
      DATE date = 0;
      s.call = "loadDateTime";
      s.hr = tslv->loadDateTime(&date, &end);
      s.values = {Bits(date)};
      break;
    }
    case 10: {
      std::vector<BYTE> block(draw % 24, 0xEE);
      s.call = "loadBlock " + std::to_string(block.size());
      s.hr = tslv->loadBlock(block.empty() ? reinterpret_cast<BYTE*>(&s) : block.data(),
                             static_cast<ULONG>(block.size()), &end);
      s.values.assign(block.begin(), block.end());
      break;
    }
    case 11:
    case 12: {
      BSTR text = nullptr;
      s.call = "loadBSTR";
      s.hr = tslv->loadBSTR(&text, &end);
      s.values = {text != nullptr};
      for (UINT i = 0; i < SysStringLen(text); ++i) s.values.push_back(text[i]);
      SysFreeString(text);
      break;
    }
    case 13: {
      TestStream sink;
      s.call = "loadString";
      s.hr = tslv->loadString(&sink, &end);
      s.values.assign(sink.bytes_.begin(), sink.bytes_.end());
      s.values.push_back(static_cast<std::uint64_t>(sink.writes));
      break;
    }
    case 14: {
      VARIANT v{};  // every member 0, so that a load that fails leaves no stray string
      VariantInit(&v);
      static constexpr VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R8, VT_DATE, VT_BSTR, VT_UI1, VT_UI4};
      v.vt = kTypes[draw % std::size(kTypes)];
      s.call = "load " + std::to_string(v.vt);
      s.hr = tslv->load(&v, &end);
      if (v.vt == VT_BSTR) {
        for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) s.values.push_back(v.bstrVal[i]);
      } else {
        s.values = {Bits(v.dblVal)};
      }
      VariantClear(&v);
      break;
    }
    case 15: {
      const LONG distance = std::min(static_cast<LONG>(draw % 41) - 20, seek_room);
      s.call = "seek " + std::to_string(distance);
      s.hr = tslv->seek(distance);
      break;
    }
    case 16: {
      s.call = "reset";
      s.hr = tslv->reset();
      break;
    }
    case 17: {
      ULONG size = 0;
      s.call = "Size";
      s.hr = tslv->Size(&size);
      s.values = {size};
      break;
    }
    case 18: {
      BYTE* buffer = nullptr;
      ULONG size = 0;
      s.call = "getWriteBuf";
      s.hr = tslv->getWriteBuf(&buffer, &size);
      s.values.assign(buffer, buffer + size);
      CoTaskMemFree(buffer);
      break;
    }
    case 19: {
      s.call = "startRecord";
      s.hr = tslv->startRecord(static_cast<USHORT>(draw % 1100), draw % 3 == 0 ? 7 : 1360);
      break;
    }
    case 20: {
      s.call = "saveLong, saveShort";
      s.hr = tslv->saveLong(static_cast<LONG>(draw));
      s.hr |= tslv->saveShort(static_cast<SHORT>(draw >> 7));
      break;
    }
    case 21: {
      static const char16_t* const kTexts[] = {u"", u"Hi", u"caf\u00E9", u"\U0001F600 and more"};
      const std::u16string text = kTexts[draw % std::size(kTexts)];
      BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                 static_cast<UINT>(text.size()));
      s.call = "saveBSTR";
      s.hr = tslv->saveBSTR(b);
      SysFreeString(b);
      break;
    }
    case 22:
    case 23: {
      s.call = "endRecord";
      s.hr = tslv->endRecord();
      break;
    }
  }
  s.end = end;
  EXPECT_EQ(S_OK, tslv->UnreadBytesForCurRec(&s.unread));
  return s;
}

// Random bytes with well-formed headers and strings among them.
std::vector<BYTE> SomeBytes(std::mt19937& random) {
  std::vector<BYTE> bytes;
  const std::size_t pieces = random() % 12;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (random() % 4) {
      case 0: {  // a record header, of any form, and its value area
        const BYTE length = static_cast<BYTE>(random() % 12);
        bytes.insert(bytes.end(), {static_cast<BYTE>(0x40 | (random() % 2 ? 0x10 : 0)),
                                   static_cast<BYTE>(random()), length});
        for (BYTE k = 0; k < length; ++k) bytes.push_back(static_cast<BYTE>(random()));
        break;
      }
      case 1: {  // a terminated string, short or long, ASCII or not, well formed or not
        static const char* const kPieces[] = {
            "caf\xC3\xA9",  "Hello, world", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
            "\xED\xA0\x80", "\xC3",         "\xFF",         "abcdefghijklmnopqrstuvwxyz"};
        for (unsigned k = random() % 8; k > 0; --k) {
          for (const char* c = kPieces[random() % std::size(kPieces)]; *c != 0; ++c) {
            bytes.push_back(static_cast<BYTE>(*c));
          }
        }
        bytes.push_back(0);
        break;
      }
      case 2:  // a length-prefixed string, its count right, short or long
        bytes.insert(bytes.end(), {0,    0,    0,    static_cast<BYTE>(random() % 40),
                                   'a',  'b',  0,    'c',
                                   0xC3, 0xA9, 0xE4, 0xB8,
                                   0xAD, 'd',  'e',  'f',
                                   'g',  'h',  'i',  'j',
                                   'k',  'l',  'm',  'n',
                                   'o',  'p',  'q',  'r',
                                   's',  't'});
        break;
      default:
        for (unsigned k = random() % 9; k > 0; --k) bytes.push_back(static_cast<BYTE>(random()));
    }
  }
  return bytes;
}

TEST(OwnMemoryTest, ReadsAndWritesAgreeWithAHostsStream) {
  std::mt19937 random(20241224);
  for (int trial = 0; trial < 1000; ++trial) {
    std::vector<BYTE> bytes = SomeBytes(random);
    const bool writing = trial % 4 == 3;  // the component's own empty buffer
    ISTSLV3* own = nullptr;
    ISTSLV3* host = nullptr;
    ASSERT_EQ(S_OK, CreateComponent(&own));
    ASSERT_EQ(S_OK, CreateComponent(&host));
    TestStream stream(writing ? std::vector<BYTE>{} : bytes);
    if (writing) {
      ASSERT_EQ(S_OK, own->initWrite());
    } else {
      ASSERT_EQ(S_OK, own->initRead(bytes.empty() ? reinterpret_cast<BYTE*>(&trial) : bytes.data(),
                                    static_cast<ULONG>(bytes.size())));
    }
    ASSERT_EQ(S_OK, host->init(&stream));
    for (int step = 0; step < 60; ++step) {
      const unsigned which = random();
      const std::uint32_t draw = random();
      // Seeks stay within the data: a write after a seek past the end leaves
      // the bytes between of undefined value (IStream::SetSize, which such a
      // write is documented to be like), where the host's stream here zeroes
      // them. Reads past the end are tested on their own.
      const LONG seek_room =
          static_cast<LONG>(stream.bytes_.size()) - static_cast<LONG>(stream.position_);
      const Seen got = Call(own, which, draw, seek_room);
      const Seen expected = Call(host, which, draw, seek_room);
      ASSERT_EQ(got, expected) << "trial " << trial << " step " << step;
    }
    EXPECT_EQ(0u, own->Release());
    EXPECT_EQ(0u, host->Release());
    EXPECT_EQ(0, stream.refs());
  }
}

}  // namespace
