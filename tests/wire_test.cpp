// The wire core over bytes: the compact number forms both ways, and the
// record header: every header the writer makes decodes to what was encoded,
// and bytes that end early decode their whole fields.
#include <tslv/wire/header.h>
#include <tslv/wire/place.h>
#include <tslv/wire/reader.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/wire_model.h"

namespace tslv::wire {

// How a failing expectation shows a header.
void PrintTo(const RecordHeader& h, std::ostream* os) {
  *os << "type " << h.type << ", schema " << h.schema << ", length " << h.length
      << (h.string_length ? ", string lengths" : "");
}

namespace {

std::vector<std::uint8_t> Bytes(const char* hex) {
  std::vector<std::uint8_t> bytes;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

struct BothWays {
  const char* name;
  RecordHeader header;
  const char* bytes;
  HeaderLayout layout;  // the writer's
};

class RecordHeaderBothWaysTest : public ::testing::TestWithParam<BothWays> {};

TEST_P(RecordHeaderBothWaysTest, EncodesAndDecodes) {
  const BothWays& c = GetParam();
  const std::vector<std::uint8_t> expected = Bytes(c.bytes);

  std::uint8_t encoded[kMaxHeaderSize + 1] = {};
  const std::size_t size = EncodeTo(encoded, c.header);
  EXPECT_EQ(expected, std::vector<std::uint8_t>(encoded, encoded + size));
  EXPECT_EQ(0, encoded[size]) << "written past the header";
  EXPECT_EQ(c.layout, HeaderLayout::For(c.header));
  EXPECT_EQ(c.layout, HeaderLayout::Of(DecodeFixed16(expected.data())));
  EXPECT_EQ(expected.size(), c.layout.size());
  // The fuzz targets' model of the writer, written apart, agrees (the
  // writer sets no string-length flag).
  if (!c.header.string_length) {
    EXPECT_EQ(expected, fuzz::ModelHeader(c.header.type, c.header.schema, c.header.length))
        << "the model and the core disagree";
  }
  // The same bytes in the writer's own layout asked for by name.
  std::uint8_t as[kMaxHeaderSize] = {};
  EXPECT_EQ(size, EncodeAs(as, c.header, c.layout));
  EXPECT_EQ(expected, std::vector<std::uint8_t>(as, as + size));

  // Followed by value bytes, which the decoder leaves alone.
  std::vector<std::uint8_t> record = expected;
  record.insert(record.end(), {0xAA, 0xBB});
  const DecodedHeader decoded = DecodeFrom(record);
  EXPECT_EQ(HeaderPart::kLength, decoded.whole);
  EXPECT_EQ(expected.size(), decoded.size);
  EXPECT_EQ(c.header, decoded.header);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RecordHeaderBothWaysTest,
    ::testing::Values(
        BothWays{"NoLength", {300, kDefaultSchema, 0, false}, "01 2C", {0, 0, 0}},
        BothWays{"LargestOneWordType", {1023, kDefaultSchema, 0, false}, "03 FF", {0, 0, 0}},
        BothWays{"OneByteLength", {5, kDefaultSchema, 1, false}, "40 05 01", {0, 0, 1}},
        BothWays{"LargestOneByteLength", {5, kDefaultSchema, 255, false}, "40 05 FF", {0, 0, 1}},
        BothWays{"TwoByteLength", {5, kDefaultSchema, 300, false}, "80 05 01 2C", {0, 0, 2}},
        BothWays{
            "LargestTwoByteLength", {5, kDefaultSchema, 65535, false}, "80 05 FF FF", {0, 0, 2}},
        BothWays{
            "FourByteLength", {5, kDefaultSchema, 65536, false}, "C0 05 00 01 00 00", {0, 0, 4}},
        BothWays{"LargestLength",
                 {5, kDefaultSchema, 0xFFFFFFFF, false},
                 "C0 05 FF FF FF FF",
                 {0, 0, 4}},
        BothWays{"SchemaField", {5, 7, 1, false}, "60 05 00 07 01", {0, 2, 1}},
        BothWays{"StringLengthFlag", {5, kDefaultSchema, 0, true}, "10 05", {0, 0, 0}},
        BothWays{"TwoWord", {1024, kDefaultSchema, 1, false}, "44 00 04 00 01", {2, 0, 1}},
        BothWays{"TwoWordWithEverything",
                 {65535, 7, 70000, true},
                 "F4 00 FF FF 00 07 00 01 11 70",
                 {2, 2, 4}},
        BothWays{"TwoWordMarkAsType", {0x400, kDefaultSchema, 0, false}, "04 00 04 00", {2, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Decoding {
  const char* name;
  const char* bytes;
  HeaderPart whole;
  std::size_t size;
  RecordHeader header;
};

class RecordHeaderDecodeTest : public ::testing::TestWithParam<Decoding> {};

TEST_P(RecordHeaderDecodeTest, DecodesTheWholeFields) {
  const Decoding& c = GetParam();
  const DecodedHeader decoded = DecodeFrom(Bytes(c.bytes));
  EXPECT_EQ(c.whole, decoded.whole);
  EXPECT_EQ(c.size, decoded.size);
  EXPECT_EQ(c.header, decoded.header);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RecordHeaderDecodeTest,
    ::testing::Values(
        // Bits 11 and 10 belong to the type unless they are the two-word mark.
        Decoding{"TypeBitsElevenAndTen", "0C 05", HeaderPart::kLength, 2, {3077, kDefaultSchema}},
        Decoding{"WideFieldSmallLength",
                 "C0 05 00 00 00 02",
                 HeaderPart::kLength,
                 6,
                 {5, kDefaultSchema, 2}},
        Decoding{"ZeroInOneByteLength", "40 05 00", HeaderPart::kLength, 3, {5, kDefaultSchema}},
        Decoding{"Nothing", "", HeaderPart::kNone, 0, {}},
        Decoding{"HalfAWord", "40", HeaderPart::kNone, 0, {}},
        Decoding{"CutInTypeWord", "44 00 04", HeaderPart::kWord, 2, {1024, kDefaultSchema}},
        Decoding{"CutInSchema", "60 05 01", HeaderPart::kType, 2, {5, kDefaultSchema}},
        Decoding{"CutInLength", "E0 05 00 07 00 01 00", HeaderPart::kSchema, 4, {5, 7}},
        Decoding{"CutAfterTypeWord", "E4 00 01 00", HeaderPart::kType, 4, {256, kDefaultSchema}}),
    [](const auto& info) { return std::string(info.param.name); });

// Layouts the writer does not choose, as other data has them: each reads
// back as it was written, and the ones no header can have give nothing.
TEST(RecordHeaderLayoutTest, EncodesInTheLayoutAsked) {
  struct Case {
    const char* name;
    RecordHeader header;
    HeaderLayout layout;
    const char* bytes;  // "" where the layout cannot carry the header
  };
  const Case cases[] = {
      {"WiderLength", {5, kDefaultSchema, 1, false}, {0, 0, 4}, "C0 05 00 00 00 01"},
      {"LengthFieldForNothing", {5, kDefaultSchema, 0, false}, {0, 0, 1}, "40 05 00"},
      {"DefaultSchemaInItsField", {5, kDefaultSchema, 0, false}, {0, 2, 0}, "20 05 05 50"},
      {"SmallTypeInTwoWords", {5, kDefaultSchema, 0, false}, {2, 0, 0}, "04 00 00 05"},
      {"LargeTypeInOneWord", {3077, kDefaultSchema, 0, false}, {0, 0, 0}, "0C 05"},
      {"StringLengthFlag", {5, 7, 2, true}, {0, 2, 2}, "B0 05 00 07 00 02"},
      {"TypeBeyondOneWord", {4096, kDefaultSchema, 0, false}, {0, 0, 0}, ""},
      {"TwoWordMarkInOneWord", {1024, kDefaultSchema, 0, false}, {0, 0, 0}, ""},
      {"SchemaWithoutItsField", {5, 7, 0, false}, {0, 0, 0}, ""},
      {"LengthWiderThanItsField", {5, kDefaultSchema, 256, false}, {0, 0, 1}, ""},
      {"LengthWithoutAField", {5, kDefaultSchema, 1, false}, {0, 0, 0}, ""},
      {"NoSuchLengthField", {5, kDefaultSchema, 1, false}, {0, 0, 3}, ""},
      {"NoSuchTypeField", {5, kDefaultSchema, 0, false}, {1, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t encoded[kMaxHeaderSize] = {};
    const std::vector<std::uint8_t> bytes(encoded, encoded + EncodeAs(encoded, c.header, c.layout));
    EXPECT_EQ(bytes, Bytes(c.bytes));
    if (bytes.empty()) continue;
    const DecodedHeader decoded = DecodeFrom(bytes);
    EXPECT_EQ(decoded.header, c.header);
    EXPECT_EQ(HeaderLayout::Of(DecodeFixed16(bytes.data())), c.layout);
    EXPECT_EQ(decoded.size, bytes.size());
  }
}

// The compact forms: the shortest length both ways, either length read,
// and a host's negative numbers as 0.
TEST(CompactFormTest, EncodesAndDecodes) {
  struct Case16 {
    std::uint16_t value;
    const char* bytes;
  };
  for (const Case16& c : {Case16{0, "00"}, Case16{5, "05"}, Case16{127, "7F"}, Case16{128, "80 80"},
                          Case16{300, "81 2C"}, Case16{32767, "FF FF"}}) {
    SCOPED_TRACE(c.value);
    std::uint8_t out[2] = {};
    const std::size_t size = EncodeCompact16(out, c.value);
    EXPECT_EQ(Bytes(c.bytes), std::vector<std::uint8_t>(out, out + size));
    EXPECT_EQ(size, Compact16Size(c.value));
    EXPECT_EQ(size, Compact16SizeAt(out[0]));
    EXPECT_EQ(c.value, DecodeCompact16(out));
  }
  struct Case32 {
    std::uint32_t value;
    const char* bytes;
  };
  for (const Case32& c : {Case32{0, "00 00"}, Case32{300, "01 2C"}, Case32{32767, "7F FF"},
                          Case32{32768, "80 00 80 00"}, Case32{0x7FFFFFFF, "FF FF FF FF"}}) {
    SCOPED_TRACE(c.value);
    std::uint8_t out[4] = {};
    const std::size_t size = EncodeCompact32(out, c.value);
    EXPECT_EQ(Bytes(c.bytes), std::vector<std::uint8_t>(out, out + size));
    EXPECT_EQ(size, Compact32Size(c.value));
    EXPECT_EQ(size, Compact32SizeAt(out[0]));
    EXPECT_EQ(c.value, DecodeCompact32(out));
  }
  // The long length of a small value reads as the value.
  EXPECT_EQ(5, DecodeCompact16(Bytes("80 05").data()));
  EXPECT_EQ(5u, DecodeCompact32(Bytes("80 00 00 05").data()));
  EXPECT_EQ(0, Compact16Of(-7));
  EXPECT_EQ(0u, Compact32Of(-1));
  EXPECT_EQ(32767, Compact16Of(32767));
}

// Values in order; one that is not whole before the end is not read, and
// nothing of it is consumed.
TEST(ReaderTest, ReadsValuesUpToTheEnd) {
  const std::vector<std::uint8_t> bytes =
      Bytes("41 12 34 81 2C 80 00 80 00 3F F0 00 00 00 00 00 00 56 78 9A");
  Reader reader(bytes);
  std::uint8_t b = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  double d = 0;
  ASSERT_TRUE(reader.ReadByte(&b));
  EXPECT_EQ(0x41, b);
  ASSERT_TRUE(reader.ReadFixed16(&u16));
  EXPECT_EQ(0x1234, u16);
  ASSERT_TRUE(reader.ReadCompact16(&u16));
  EXPECT_EQ(300, u16);
  ASSERT_TRUE(reader.ReadCompact32(&u32));
  EXPECT_EQ(32768u, u32);
  ASSERT_TRUE(reader.ReadDouble(&d));
  EXPECT_EQ(1.0, d);
  EXPECT_FALSE(reader.ReadFixed32(&u32));  // three bytes left
  EXPECT_EQ(3u, reader.BytesUntilLimit());
  ASSERT_TRUE(reader.ReadFixed16(&u16));
  EXPECT_EQ(0x5678, u16);
  EXPECT_FALSE(reader.ReadCompact16(&u16));  // 9A asks for a second byte
  EXPECT_EQ(1u, reader.BytesUntilLimit());
  EXPECT_FALSE(reader.Skip(2));
  EXPECT_TRUE(reader.Skip(1));
  EXPECT_FALSE(reader.ReadByte(&b));
  EXPECT_EQ(bytes.size(), reader.position());
}

// A record and the one nested in it, each read inside its own limit: reads
// stop at the innermost, a limit never reaches past the one around it, and
// popping gives the outer one back.
TEST(ReaderTest, KeepsTheLimitsOfOpenRecords) {
  // 40 01 07 | 40 02 01 41 | 42 43 44, then a record after it.
  const std::vector<std::uint8_t> bytes = Bytes("40 01 07 40 02 01 41 42 43 44 00 05");
  Reader reader(bytes);
  RecordHeader header;
  std::size_t size = 0;
  ASSERT_TRUE(reader.ReadHeader(&header, &size));
  EXPECT_EQ((RecordHeader{1, kDefaultSchema, 7, false}), header);
  EXPECT_EQ(3u, size);
  const Reader::Limit outer = reader.PushLimit(header.length);
  ASSERT_TRUE(reader.ReadHeader(&header, &size));
  EXPECT_EQ(2, header.type);
  const Reader::Limit inner = reader.PushLimit(header.length + 100);  // as far as the parent
  EXPECT_EQ(4u, reader.BytesUntilLimit());
  reader.PopLimit(inner);
  const Reader::Limit child = reader.PushLimit(header.length);
  std::uint8_t b = 0;
  ASSERT_TRUE(reader.ReadByte(&b));
  EXPECT_EQ(0x41, b);
  EXPECT_FALSE(reader.ReadByte(&b));  // the child's end
  EXPECT_TRUE(reader.available().empty());
  reader.PopLimit(child);
  std::uint16_t u16 = 0;
  ASSERT_TRUE(reader.ReadFixed16(&u16));
  EXPECT_EQ(0x4243, u16);
  EXPECT_FALSE(reader.ReadFixed16(&u16));  // one byte of the parent left
  EXPECT_EQ(1u, reader.BytesUntilLimit());
  EXPECT_TRUE(reader.Skip(1));
  reader.PopLimit(outer);
  ASSERT_TRUE(reader.ReadHeader(&header, &size));
  EXPECT_EQ(5, header.type);
  EXPECT_EQ(0u, reader.BytesUntilLimit());
}

TEST(ReaderTest, ReadsHeadersAndTerminatedTextOnlyWhole) {
  struct Case {
    const char* bytes;
    bool whole;
  };
  for (const Case& c : {Case{"60 05 00 07 01", true}, Case{"60 05 00 07", false},
                        Case{"44 00 04", false}, Case{"40", false}, Case{"", false}}) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    Reader reader(bytes);
    RecordHeader header;
    std::size_t size = 0;
    EXPECT_EQ(c.whole, reader.ReadHeader(&header, &size));
    EXPECT_EQ(c.whole ? bytes.size() : 0u, reader.position());
  }
  const std::vector<std::uint8_t> text = Bytes("48 69 00 21");
  Reader reader(text);
  std::span<const std::uint8_t> found;
  ASSERT_TRUE(reader.ReadTerminated(&found));
  EXPECT_EQ(Bytes("48 69"), std::vector<std::uint8_t>(found.begin(), found.end()));
  EXPECT_EQ(3u, reader.position());
  EXPECT_FALSE(reader.ReadTerminated(&found));  // no 00 byte before the end
  EXPECT_EQ(3u, reader.position());
}

TEST(PlaceTest, NamesOffsetsAndPathsOneWay) {
  const struct {
    std::uint64_t offset;
    const char* text;
  } offsets[] = {
      {0, "0 (0x0)"},
      {230, "230 (0xE6)"},
      {0xABCDEF, "11259375 (0xABCDEF)"},
      {UINT64_MAX, "18446744073709551615 (0xFFFFFFFFFFFFFFFF)"},
  };
  for (const auto& c : offsets) EXPECT_EQ(c.text, OffsetText(c.offset)) << c.offset;

  std::string path;
  AppendPathStep(path, true, 1, 1);
  AppendPathStep(path, true, 65535, 4294967296u);
  AppendPathStep(path, false, 7, 0);
  EXPECT_EQ("1[1]/65535[4294967296]/?[0]", path);
}

}  // namespace
}  // namespace tslv::wire
