// dump --json then encode gives back every file the writer makes, byte for
// byte: files of random records, with and without a schema that describes
// them, and the forms of the header the writer never takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/inspect/component.h"
#include "tools/inspect/dump.h"
#include "tools/inspect/encode.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records of random types, schemas, nesting and values, written by the
// component. Types 10 to 19 hold the values that `kSchema` describes;
// others hold values of random forms, raw blocks or records.
const char* const kSchema =
    "record 10 numbers {\n byte\n char\n schar\n short\n ushort\n long\n ulong\n}\n"
    "record 11 compact {\n enum\n compact8_16\n compact16_32\n twip\n}\n"
    "record 12 shapes {\n point\n size\n rect\n}\n"
    "record 13 text {\n string* lines\n}\n"
    "record 14 days {\n date\n time\n datetime\n}\n"
    "record 15 measure {\n double*\n}\n"
    "record 16 tagged {\n block 3 tag\n string name\n records\n}\n"
    "record 17 lists {\n list byte long\n list compact8_16 block 2\n"
    " list schar record numbers\n string tail\n}\n";

class RandomWriter {
 public:
  explicit RandomWriter(unsigned trial) : random_(trial), writer_(CreateComponent()) {}

  Bytes File(int records) {
    writer_->initWrite();
    for (int i = 0; i < records; ++i) Record(0);
    return WriteBuffer(writer_.get());
  }

 private:
  int Uniform(int least, int most) {
    return std::uniform_int_distribution<int>(least, most)(random_);
  }

  void Record(int depth) {
    const int kind = Uniform(0, depth < 3 ? 10 : 8);
    if (kind <= 7) {
      Described(static_cast<USHORT>(10 + kind), depth);
      return;
    }
    static const USHORT kTypes[] = {0, 1, 5, 300, 1023, 1024, 1025, 4095, 4096, 65535};
    static const USHORT kSchemas[] = {1360, 1360, 0, 7, 1359, 1361, 65535};
    writer_->startRecord(kTypes[Uniform(0, 9)], kSchemas[Uniform(0, 6)]);
    if (kind == 8) {
      // Lengths around each width of the length field.
      static const int kSizes[] = {0, 1, 2, 255, 256, 65535, 65536, 70000};
      Bytes block(static_cast<std::size_t>(kSizes[Uniform(0, 7)]));
      for (auto& byte : block) byte = static_cast<std::uint8_t>(Uniform(0, 255));
      if (!block.empty()) writer_->saveBlock(block.data(), static_cast<ULONG>(block.size()));
    } else {
      for (int i = Uniform(0, 4); i > 0; --i) Record(depth + 1);
    }
    writer_->endRecord();
  }

  // A record whose values follow its type's line in kSchema.
  void Described(USHORT type, int depth) {
    writer_->startRecord(type, Uniform(0, 3) == 0 ? 7 : 1360);
    ISTSLV3* t = writer_.get();
    switch (type) {
      case 10:
        t->saveByte(static_cast<BYTE>(Uniform(0, 255)));
        t->saveChar(static_cast<BYTE>(Uniform(0, 255)));
        t->saveSChar(static_cast<CHAR>(Uniform(-128, 127)));
        t->saveShort(static_cast<SHORT>(Uniform(-32768, 32767)));
        t->saveUShort(static_cast<USHORT>(Uniform(0, 65535)));
        t->saveLong(Uniform(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        t->saveULong(static_cast<ULONG>(Uniform(std::numeric_limits<int>::min(), -1)));
        break;
      case 11:
        // Negative values have no compact form: the writer makes 0 of them.
        t->saveEnum(Uniform(-5, 70000));
        t->save16_8(static_cast<SHORT>(Uniform(-5, 32767)));
        t->save32_16(Uniform(-5, std::numeric_limits<int>::max()));
        t->saveTwip(Uniform(0, 40000));
        break;
      case 12:
        t->saveTwipPoint(Uniform(0, 100000), Uniform(0, 100));
        t->saveTwipSize(Uniform(0, 40000), Uniform(0, 40000));
        t->saveTwipRect(Uniform(0, 9), Uniform(0, 99999), Uniform(0, 32768), Uniform(0, 5));
        break;
      case 13:
        for (int i = Uniform(0, 3); i > 0; --i) SaveText(t);
        break;
      case 14:
        for (int i = 0; i < 3; ++i) {
          // From 1 January 100 to 31 December 9999, to the second.
          const double day = Uniform(-657434, 2958465);
          const double date = day + (day < 0 ? -1 : 1) * Uniform(0, 86399) / 86400.0;
          if (i == 0) t->saveDate(date);
          if (i == 1) t->saveTime(date);
          if (i == 2) t->saveDateTime(date);
        }
        break;
      case 15:
        for (int i = Uniform(0, 4); i > 0; --i) {
          static const double kSpecial[] = {0.0,
                                            -0.0,
                                            std::numeric_limits<double>::infinity(),
                                            std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::denorm_min(),
                                            1e308};
          double value = 0;
          if (Uniform(0, 2) == 0) {
            value = kSpecial[Uniform(0, 5)];
          } else {
            const std::uint64_t bits = std::uniform_int_distribution<std::uint64_t>()(random_);
            std::memcpy(&value, &bits, sizeof value);
          }
          t->saveDouble(value);
        }
        break;
      case 16: {
        BYTE tag[3] = {1, 2, static_cast<BYTE>(Uniform(0, 255))};
        t->saveBlock(tag, sizeof tag);
        SaveText(t);
        for (int i = depth < 3 ? Uniform(0, 3) : 0; i > 0; --i) Record(depth + 1);
        break;
      }
      case 17: {
        const int longs = Uniform(0, 3);
        t->saveByte(static_cast<BYTE>(longs));
        for (int i = 0; i < longs; ++i) t->saveLong(Uniform(-9, 9));
        // Counts in the long form of the compact number too.
        const int blocks = Uniform(0, 1) == 0 ? Uniform(0, 2) : Uniform(128, 130);
        t->save16_8(static_cast<SHORT>(blocks));
        for (int i = 0; i < blocks; ++i) {
          BYTE block[2] = {static_cast<BYTE>(i), 0xAB};
          t->saveBlock(block, sizeof block);
        }
        const int records = depth < 3 ? Uniform(0, 2) : 0;
        t->saveSChar(static_cast<CHAR>(records));
        for (int i = 0; i < records; ++i) Described(10, depth + 1);
        SaveText(t);
        break;
      }
    }
    writer_->endRecord();
  }

  // Text of random units, lone surrogates included; never empty and with no
  // NUL, which the writer would write as nothing or as an end.
  void SaveText(ISTSLV3* t) {
    std::u16string text;
    for (int i = Uniform(1, 12); i > 0; --i) {
      static const char16_t kUnits[] = {u'a',  u'Z',   u' ',   u'"',   u'\\',  0x7F,   0xE9,
                                        0x3B1, 0x3053, 0xD83D, 0xDE00, 0xDC00, 0xFFFD, 0x1};
      text += kUnits[Uniform(0, 13)];
    }
    BSTR value = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                   static_cast<UINT>(text.size()));
    t->saveBSTR(value);
    SysFreeString(value);
  }

  std::mt19937 random_;
  ComPtr<ISTSLV3> writer_;
};

struct DumpResult {
  std::string json;
  std::size_t problems = 0;
};

DumpResult JsonOf(const Bytes& file, const Schema* schema) {
  DumpOptions options;
  options.format = DumpFormat::kJson;
  options.schema = schema;
  std::ostringstream out;
  DumpResult result;
  result.problems = DumpBytes(file, options, out);
  result.json = out.str();
  return result;
}

Bytes Encoded(const std::string& json) {
  std::istringstream in(json);
  std::ostringstream out;
  Encode(in, nullptr, out);
  const std::string bytes = out.str();
  return Bytes(bytes.begin(), bytes.end());
}

TEST(RoundTripTest, RandomFilesOfTheWriterComeBackByteForByte) {
  const Schema schema = ParseSchema(kSchema);
  std::size_t decoded_texts = 0, decoded_days = 0, decoded_lists = 0, own_bytes = 0;
  for (unsigned trial = 1; trial <= 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Bytes file = RandomWriter(trial).File(1 + static_cast<int>(trial % 7));
    for (const Schema* with : {static_cast<const Schema*>(nullptr), &schema}) {
      const DumpResult dump = JsonOf(file, with);
      EXPECT_EQ(dump.problems, 0u) << dump.json;
      decoded_texts += dump.json.find("\"form\": \"string\"") != std::string::npos;
      decoded_days += dump.json.find("\"form\": \"datetime\"") != std::string::npos;
      decoded_lists += dump.json.find("\"form\": \"list\"") != std::string::npos;
      own_bytes += dump.json.find("\"value\": null, \"bytes\"") != std::string::npos;
      const Bytes back = Encoded(dump.json);
      ASSERT_EQ(back.size(), file.size());
      EXPECT_TRUE(back == file) << Hex(file) << "\n" << Hex(back);
    }
  }
  // The files held what the schema decodes, and values JSON cannot hold.
  EXPECT_GT(decoded_texts, 10u);
  EXPECT_GT(decoded_days, 10u);
  EXPECT_GT(decoded_lists, 5u);
  EXPECT_GT(own_bytes, 3u);
}

// What the writer never makes comes back too: the header's other forms,
// length-prefixed strings, bytes that are no records, a cut end.
TEST(RoundTripTest, OtherFormsAndBadDataComeBackToo) {
  const Schema schema = ParseSchema("record 5 {\n  string*\n}\nrecord 6 {\n  compact8_16*\n}\n");
  for (const char* hex : {
           "44 00 00 05 00 90 05 00 02 48 69 60 05 05 50 00 0C 05 C0 01 00 00 00 00",
           "50 05 10 00 00 00 03 48 69 00 00 00 00 01 41 00 00 00 00",
           "40 05 04 ED A0 80 00 40 05 05 63 61 66 E9 00 40 05 02 48 69",
           "40 05 05 00 48 69 00 00",  // the empty text between texts
           "40 06 04 80 05 FF FF 40 06 01 80",
           "40 01 03 40 02 05 40 05 05 41",
           "40 05 01 41 60",
       }) {
    SCOPED_TRACE(hex);
    const Bytes file = *ParseHex(hex);
    for (const Schema* with : {static_cast<const Schema*>(nullptr), &schema}) {
      const Bytes back = Encoded(JsonOf(file, with).json);
      EXPECT_EQ(Hex(back), Hex(file));
    }
  }
}

// Any bytes at all come back: what is no record is kept as bytes, what a
// schema cannot read is kept with its bytes. Mostly small numbers, so that
// many runs hold headers, nested records and strings.
TEST(RoundTripTest, AnyBytesComeBack) {
  const Schema schema = ParseSchema(kSchema);
  std::mt19937 random(7);
  const std::uint8_t kLikely[] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                                  0x40, 0x44, 0x50, 0x60, 0x80, 0xC0, 0xFF, 0x01};
  for (int run = 0; run < 1000; ++run) {
    Bytes file(std::uniform_int_distribution<std::size_t>(0, 200)(random));
    for (auto& byte : file) {
      byte = random() % 2 == 0 ? kLikely[random() % 16] : static_cast<std::uint8_t>(random());
    }
    SCOPED_TRACE(Hex(file));
    for (const Schema* with : {static_cast<const Schema*>(nullptr), &schema}) {
      DumpOptions text;
      text.schema = with;
      std::ostringstream tree;
      DumpBytes(file, text, tree);
      EXPECT_EQ(Hex(Encoded(JsonOf(file, with).json)), Hex(file));
    }
  }
}

}  // namespace
}  // namespace tslv::inspect
