// The C++ layer's reader: values of every form, records nested and walked,
// steps over records, the two string forms, and data cut short or lying.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tslv/wire/coding.h>
#include <tslv/com.hpp>

#include "hex.h"
#include "layer_error_check.h"
#include "test_stream.h"

namespace {

using tslv::Fault;
using tslv::Record;

// One record of type 1 around the value bytes.
std::vector<std::uint8_t> InRecord(const std::vector<std::uint8_t>& value) {
  // The header takes three bytes: 0x40 asks for a one-byte length, 0x01 is the type, and the third
  // byte holds the length. The value must therefore be at most 255 bytes long. "05 A0" becomes 40
  // 01 02 05 A0, and an empty value gives 40 01 00.
  std::vector<std::uint8_t> bytes(3 + value.size());
  bytes[0] = 0x40;
  bytes[1] = 0x01;
  bytes[2] = static_cast<std::uint8_t>(value.size());
  std::copy(value.begin(), value.end(), bytes.begin() + 3);
  return bytes;
}

std::string Units(const std::u16string& text) {
  std::string out;
  // A separating space, four hex digits and the terminator need six of these bytes. A char16_t
  // cannot exceed FFFF, so %04X never widens.
  char cell[8];
  for (char16_t unit : text) {
    std::snprintf(cell, sizeof cell, out.empty() ? "%04X" : " %04X", static_cast<unsigned>(unit));
    out += cell;
  }
  return out;
}

std::string TimeText(std::chrono::sys_seconds time) {
  // Floor, not a truncating cast, keeps the time of day from going negative before 1970. For
  // 1899-12-29 06:00 truncation would round up to the 30th and leave a clock of minus 18 hours.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// The record, where the test expects one.
Record Must(const std::optional<Record>& record) {
  // A logic_error is not a tslv::Error, so ExpectLayerError lets it through, and a missing record
  // fails the test instead of passing for the fault under test.
  if (!record) throw std::logic_error("no record where the test expects one");
  return *record;
}

TEST(LayerReaderTest, ReadsEveryValueFormWhole) {
  struct Case {
    const char* bytes;
    std::function<std::string(const Record&)> read;
    std::string expected;
  };
  auto text = [](const Record& r) { return Units(r.read_string()); };
  auto twip = [](const Record& r) { return std::to_string(r.read_twip()); };
  auto compact16 = [](const Record& r) { return std::to_string(r.read_compact16()); };
  auto compact32 = [](const Record& r) { return std::to_string(r.read_compact32()); };
  const Case cases[] = {
      {"AB", [](const Record& r) { return std::to_string(r.read<std::uint8_t>()); }, "171"},
      {"FB", [](const Record& r) { return std::to_string(r.read<std::int8_t>()); }, "-5"},
      {"FE D4", [](const Record& r) { return std::to_string(r.read<std::int16_t>()); }, "-300"},
      {"FD E8", [](const Record& r) { return std::to_string(r.read<std::uint16_t>()); }, "65000"},
      {"FF FE EE 90", [](const Record& r) { return std::to_string(r.read<std::int32_t>()); },
       "-70000"},
      {"EE 6B 28 00", [](const Record& r) { return std::to_string(r.read<std::uint32_t>()); },
       "4000000000"},
      {"40 09 21 F9 F0 1B 86 6E", [](const Record& r) { return std::to_string(r.read<double>()); },
       "3.141590"},
      {"7F", compact16, "127"},
      {"81 2C", compact16, "300"},
      {"80 05", compact16, "5"},  // the long form of a small value
      {"FF FF", compact16, "32767"},
      {"07", [](const Record& r) { return std::to_string(r.read_enum()); }, "7"},
      {"7F FF", compact32, "32767"},
      {"80 00 80 00", compact32, "32768"},
      {"80 00 00 05", compact32, "5"},
      {"FF FF FF FF", compact32, "2147483647"},
      {"05 A0", twip, "1440"},
      {"02 D0 01 68",
       [](const Record& r) {
         const tslv::Point p = r.read_point();
         return std::to_string(p.x) + "," + std::to_string(p.y);
       },
       "720,360"},
      {"2E 82 80 00 41 C6",
       [](const Record& r) {
         const tslv::Size s = r.read_size();
         return std::to_string(s.cx) + "," + std::to_string(s.cy);
       },
       "11906,16838"},
      {"00 03 00 01 80 01 00 00 00 02",
       [](const Record& r) {
         const tslv::Rect e = r.read_rect();
         return std::to_string(e.left) + "," + std::to_string(e.top) + "," +
                std::to_string(e.right) + "," + std::to_string(e.bottom);
       },
       "3,1,65536,2"},
      {"48 69 00", text, "0048 0069"},
      {"00", text, ""},
      {"F0 9F 98 80 00", text, "D83D DE00"},
      {"ED A0 80 00", text, "D800"},  // a lone surrogate, as the component writes it
      {"C3 A9 21 00", [](const Record& r) { return r.read_utf8(); }, "\xC3\xA9!"},
      {"00 25 68 58",
       [](const Record& r) { return TimeText(std::chrono::sys_seconds{r.read_date()}); },
       "2000-01-01 00:00:00"},
      {"00 23 15 18",
       [](const Record& r) { return TimeText(std::chrono::sys_seconds{r.read_date()}); },
       "1582-10-15 00:00:00"},
      // Days a DATE cannot hold, which the data can.
      {"00 51 FE 2C",
       [](const Record& r) { return TimeText(std::chrono::sys_seconds{r.read_date()}); },
       "10000-01-01 00:00:00"},
      {"00 1A D1 8D",
       [](const Record& r) { return TimeText(std::chrono::sys_seconds{r.read_date()}); },
       "0099-12-31 00:00:00"},
      {"00 00 C1 7A", [](const Record& r) { return std::to_string(r.read_time().count()); },
       "49530"},
      {"00 25 68 58 00 00 C1 7A", [](const Record& r) { return TimeText(r.read_date_time()); },
       "2000-01-01 13:45:30"},
      {"00 24 D9 A9 00 00 54 60", [](const Record& r) { return TimeText(r.read_date_time()); },
       "1899-12-29 06:00:00"},
      {"DE AD BE EF",
       [](const Record& r) {
         std::vector<std::uint8_t> bytes(4);
         r.read_block(bytes);
         return ToHex(bytes);
       },
       "DE AD BE EF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    tslv::Reader reader(InRecord(Hex(c.bytes)));
    const Record record = Must(reader.next());
    EXPECT_EQ(c.expected, c.read(record));
    EXPECT_EQ(0u, record.remaining());
    EXPECT_FALSE(reader.next());
  }
}

// A point, size or rectangle whose last twip runs past its record and the
// data ends inside it: the record's bounds hold after the error, whether the
// data ends there or goes on.
TEST(LayerReaderTest, AShapeCutByItsRecordKeepsTheRecordsBounds) {
  struct Case {
    const char* bytes;
    std::function<void(const Record&)> read;
  };
  const Case cases[] = {
      {"40 05 04 00 01 81 04 2C", [](const Record& r) { r.read_point(); }},
      {"40 05 04 00 01 81 04 2C 00 00 00", [](const Record& r) { r.read_point(); }},
      {"40 05 04 00 01 81 04 2C", [](const Record& r) { r.read_size(); }},
      {"40 05 08 00 01 00 02 00 03 81 04 2C", [](const Record& r) { r.read_rect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> bytes = Hex(c.bytes);
    tslv::Reader reader(bytes);
    const Record record = Must(reader.next());
    ExpectLayerError([&] { c.read(record); }, Fault::read_past_record, 3, "5[0]");
    EXPECT_EQ(0u, record.remaining());
    ExpectLayerError([&] { record.skip(1000); }, Fault::read_past_record, bytes[2] + 3u, "5[0]");
  }
}

// Record 1 holds a long, record 2 (schema 9, holding 41) and record 1024
// (a two-word header); record 300 follows it at the top level.
constexpr const char* kNested = "40 01 0E 00 00 00 07 60 02 00 09 01 41 04 00 04 00 01 2C";

TEST(LayerReaderTest, WalksNestedRecordsWithHeadersOffsetsAndPaths) {
  const std::vector<std::uint8_t> bytes = Hex(kNested);
  tslv::Reader reader(bytes);
  EXPECT_EQ(bytes.size(), reader.size());
  struct Seen {
    tslv::Header header;
    // Offsets count from the start of the data to the first header byte. Record 1 starts at 0, its
    // child 2 at 3 + 4 = 7, record 1024 at 7 + 5 + 1 = 13, and record 300 at 3 + 14 = 17.
    std::uint64_t offset;
    // The number in brackets is the position among the records of the same parent, whatever their
    // types: 1024 is the second child of record 1 and so gets [1], though it is the first of its
    // type.
    std::string path;
    std::uint32_t depth;
  };
  std::vector<Seen> seen;
  auto note = [&](const Record& r) {
    seen.push_back({r.header(), r.offset(), r.path(), r.depth()});
  };
  for (const Record& record : reader.records()) {
    note(record);
    // The other top-level record, 300, has no value and no children to look at.
    if (record.type() != 1) continue;
    // The long must be read before the children are walked. children() starts at the current
    // position, and the bytes 00 00 00 07 would otherwise be taken for headers.
    EXPECT_EQ(7, record.read<std::int32_t>());
    for (const Record& child : record.children()) {
      note(child);
      if (child.type() == 2) {
        EXPECT_EQ(0x41, child.read<std::uint8_t>());
      }
    }
  }
  const Seen expected[] = {
      {{1, 1360, 14, 3}, 0, "1[0]", 0},
      {{2, 9, 1, 5}, 7, "1[0]/2[0]", 1},
      {{1024, 1360, 0, 4}, 13, "1[0]/1024[1]", 1},
      {{300, 1360, 0, 2}, 17, "300[1]", 0},
  };
  // An assertion that stops the test, because the loop below indexes `expected` by the size of
  // `seen`.
  ASSERT_EQ(std::size(expected), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(expected[i].header, seen[i].header);
    EXPECT_EQ(expected[i].offset, seen[i].offset);
    EXPECT_EQ(expected[i].path, seen[i].path);
    EXPECT_EQ(expected[i].depth, seen[i].depth);
  }
  // The end of the data is no error, however often it is asked for.
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.next());
}

TEST(LayerReaderTest, EmptyDataHoldsNoRecords) {
  tslv::Reader reader(std::span<const std::uint8_t>{});
  // An empty span has to give an iterator already at its end, not an error for a header that is
  // cut short.
  EXPECT_EQ(reader.records().begin(), std::default_sentinel);
  EXPECT_FALSE(reader.next());
}

// Record 1 holds record 2 (the longs 1 and 2), then the long 99; record 3
// (the long 5) follows. Whatever is left of record 2 is stepped over.
constexpr const char* kChildThenValue =
    "40 01 0F 40 02 08 00 00 00 01 00 00 00 02 00 00 00 63 40 03 04 00 00 00 05";

TEST(LayerReaderTest, TheEnclosingRecordReadsOnAfterANestedOneHoweverItWasLeft) {
  struct Case {
    const char* how;
    // Leaves the parent's nested record in one particular way. What follows in the loop is the
    // same for each case: the parent's next long must be 99, whose bytes start at offset 14.
    std::function<void(const Record& parent)> leave_child;
  };
  const Case cases[] = {
      {"read whole",
       [](const Record& p) {
         // The child is a copy held by the test. Reading through it moves the reader's one
         // position, so the parent then continues where the child stopped.
         const Record child = Must(p.child());
         EXPECT_EQ(1, child.read<std::int32_t>());
         EXPECT_EQ(2, child.read<std::int32_t>());
       }},
      {"read in part", [](const Record& p) { EXPECT_EQ(1, Must(p.child()).read<std::int32_t>()); }},
      {"not read", [](const Record& p) { Must(p.child()); }},
      {"skipped",
       [](const Record& p) {
         const Record child = Must(p.child());
         EXPECT_EQ(1, child.read<std::int32_t>());
         child.skip();
         // After skip() the child counts as left: nothing remains, and a read through it is
         // misuse, not a read past the record. The offset 14 is where the reader now stands, after
         // the child's header at 3 and its eight value bytes. Misuse names no path.
         EXPECT_EQ(0u, child.remaining());
         ExpectLayerError([&] { child.read<std::int32_t>(); }, Fault::misuse, 14, "");
       }},
      {"stepped over by bytes", [](const Record& p) { p.skip(11); }},
      {"walked",
       [](const Record& p) {
         for (const Record& child : p.children()) {
           EXPECT_EQ(2, child.type());
           break;  // the loop would go on to read 00 00 00 63 as a header
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    tslv::Reader reader(Hex(kChildThenValue));
    const Record parent = Must(reader.next());
    c.leave_child(parent);
    // The case that skips by bytes passes over 11, the child's three header bytes and eight value
    // bytes, and so arrives at the same long as the others.
    EXPECT_EQ(99, parent.read<std::int32_t>());
    const Record next = Must(reader.next());
    EXPECT_EQ(3, next.type());
    EXPECT_EQ(5, next.read<std::int32_t>());
  }
}

TEST(LayerReaderTest, ARecordLeftCannotBeReadAndTheNextOneStartsWhereItEnds) {
  tslv::Reader reader(Hex(kChildThenValue));
  // Kept after the reader has moved on, to show that a stale record refuses reads instead of
  // returning bytes of record 3.
  const Record first = Must(reader.next());
  const Record second = Must(reader.next());  // all of the first one is stepped over
  EXPECT_EQ(5, second.read<std::int32_t>());
  EXPECT_EQ(0u, first.remaining());
  // Offset 25 is the end of the data: record 3 starts at 18, its value at 21, and the read above
  // took its four bytes.
  ExpectLayerError([&] { first.read<std::int32_t>(); }, Fault::misuse, 25, "");
  // On a record already left, try_read gives an empty result where read throws.
  EXPECT_FALSE(first.try_read<std::int32_t>());
}

// Records read in part, or not at all, are stepped over to the next one,
// whose values then read as in any other record.
TEST(LayerReaderTest, EachRecordIsFoundAfterOnesReadInPart) {
  tslv::Reader reader(
      Hex("40 01 08 00 00 00 01 00 00 00 02  40 02 03 48 69 00  40 03 01 05"
          "  40 04 00  40 05 04 00 00 00 06"));
  struct Seen {
    std::uint16_t type;
    std::uint64_t offset;
    std::string first;  // the first value, if it was read
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const Record& r : reader.records()) {
    std::string first;
    // Record 1 is read to half of its eight bytes, record 2 whole, and record 3 not at all. Record
    // 4 is empty, so stepping on to the next header is tested from each of these states.
    if (r.type() == 2) first = r.read_utf8();
    if (r.type() == 1 || r.type() == 5) first = std::to_string(r.read<std::int32_t>());
    seen.push_back({r.type(), r.offset(), first});
  }
  // The offsets follow from the declared lengths, not from what was read: 3 + 8 = 11, then 11 + 3
  // + 3 = 17, 17 + 3 + 1 = 21, and 21 + 3 = 24.
  EXPECT_EQ((std::vector<Seen>{{1, 0, "1"}, {2, 11, "Hi"}, {3, 17, ""}, {4, 21, ""}, {5, 24, "6"}}),
            seen);
}

// Each step through a parent's children leaves the child before, whether
// it finds the next child, the parent's end or a header the data cuts.
TEST(LayerReaderTest, EachStepThroughTheChildrenLeavesTheChildBefore) {
  {
    tslv::Reader reader(Hex("40 01 0E 40 02 04 00 00 00 01 40 02 04 00 00 00 02 40 03 01 2A"));
    const Record parent = Must(reader.next());
    const Record first = Must(parent.child());
    EXPECT_EQ(1, first.read<std::int32_t>());
    const Record second = Must(parent.child());
    ExpectLayerError([&] { first.read<std::int32_t>(); }, Fault::misuse, 13, "");
    EXPECT_EQ(2, second.read<std::int32_t>());
    EXPECT_FALSE(parent.child());
    ExpectLayerError([&] { second.read<std::int32_t>(); }, Fault::misuse, 17, "");
    EXPECT_EQ(0x2A, Must(reader.next()).read<std::uint8_t>());
  }
  TestStream stream(Hex("40 01 0E 40 02 04 00 00 00 01 40"));
  stream.stat_failure = E_NOTIMPL;
  tslv::Reader reader = tslv::com::reader(&stream);
  const Record parent = Must(reader.next());
  const Record first = Must(parent.child());
  EXPECT_EQ(1, first.read<std::int32_t>());
  ExpectLayerError([&] { parent.child(); }, Fault::truncated_header, 10, "1[0]/?[1]");
  ExpectLayerError([&] { first.read<std::int32_t>(); }, Fault::misuse, 11, "");
}

TEST(LayerReaderTest, TryReadStopsQuietlyWhereNoWholeValueIsLeft) {
  tslv::Reader reader(InRecord(Hex("00 00 00 01 00 00 00 02 00 03")));
  const Record record = Must(reader.next());
  // Ten bytes hold two longs and two bytes more. The third try finds too few for a long and must
  // leave them unread, so that they can still be read as a 16-bit value.
  std::vector<std::int32_t> values;
  while (auto value = record.try_read<std::int32_t>()) values.push_back(*value);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2}), values);
  EXPECT_EQ(2u, record.remaining());
  EXPECT_EQ(3, record.read<std::uint16_t>());
  EXPECT_FALSE(record.try_read<std::uint8_t>());
}

TEST(LayerReaderTest, TryReadLeavesANestedRecordFirst) {
  tslv::Reader reader(Hex(kChildThenValue));
  const Record parent = Must(reader.next());
  EXPECT_EQ(1, Must(parent.child()).read<std::int32_t>());
  // The child still has four unread bytes holding the value 2. The parent's try_read must step
  // over them to get 99 and not 2.
  EXPECT_EQ(99, parent.try_read<std::int32_t>());
  // Record 3 follows directly in the data, but the parent's 15 bytes are used up, and a read must
  // not run on into the next record.
  EXPECT_FALSE(parent.try_read<std::int32_t>());
}

TEST(LayerReaderTest, ReadsASpanOfValuesOrNoneOfThem) {
  tslv::Reader reader(InRecord(Hex("00 00 00 01 FF FF FF FE")));
  const Record record = Must(reader.next());
  std::int32_t three[3] = {};
  // Three longs need 12 bytes and the record has 8. The length is checked for the whole span
  // before anything is consumed, so the fault lies at 3, the start of the value, and both longs
  // are still there for the smaller span.
  ExpectLayerError([&] { record.read(std::span<std::int32_t>(three)); }, Fault::read_past_record, 3,
                   "1[0]");
  EXPECT_EQ(8u, record.remaining());
  std::int32_t two[2] = {};
  record.read(std::span<std::int32_t>(two));
  EXPECT_EQ(1, two[0]);
  EXPECT_EQ(-2, two[1]);
}

TEST(LayerReaderTest, ReadsBothStringForms) {
  struct Case {
    const char* bytes;  // a record with the string-length flag (10 in its first byte)
    std::string units;
  };
  // Four bytes after the header give the text's length, and zeros at its end are dropped: a length
  // of 3 with 48 69 00 and a length of 2 with 48 69 both give "Hi". The record's own length is 4
  // more than the text's.
  const Case cases[] = {
      {"50 05 07 00 00 00 03 48 69 00", "0048 0069"},
      {"50 05 06 00 00 00 02 48 69", "0048 0069"},
      {"50 05 04 00 00 00 00", ""},     // no text
      {"50 05 05 00 00 00 01 41", ""},  // the empty text; its byte is stepped over
      {"50 05 09 00 00 00 05 F0 9F 98 80 00", "D83D DE00"},
      {"50 05 08 00 00 00 04 48 69 00 00", "0048 0069"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    tslv::Reader reader(Hex(c.bytes));
    const Record record = Must(reader.next());
    EXPECT_EQ(c.units, Units(record.read_string()));
    EXPECT_EQ(0u, record.remaining());
  }
}

// read_utf8(text) copies into the bytes `text` holds where the string fits
// them: whatever it held before, each string comes back as a fresh read
// gives it, or fails as that does, and leaves the reader where that does.
TEST(LayerReaderTest, ReadingIntoAStringThatHeldAnotherGivesWhatAFreshReadGives) {
  const std::string a40(40, 'a');
  const std::string values[] = {
      "",                      // the empty text
      std::string(33, 'b'),    // past the bytes a short string holds
      std::string(40, 'c'),    // as long as the one before
      std::string(39, 'd'),    // one shorter
      std::string(41, 'e'),    // one longer
      a40 + "\xC3\xA9" + a40,  // not ASCII after the first held bytes
      a40 + "\xFF" + a40,      // ill-formed there
      std::string(300, 'f'),   // past the room before the record ends
  };
  const std::size_t held[] = {0, 33, 40, 41, 90, 400};
  for (const std::string& value : values) {
    // The string, then a value after it; one record cut after the string's
    // bytes, 00 and all, as a record whose string runs to its end.
    std::vector<std::uint8_t> body(value.begin(), value.end());
    body.push_back(0);
    body.insert(body.end(), {0x12, 0x34});
    std::vector<std::uint8_t> cut(value.begin(), value.end());
    for (const auto& bytes : {body, cut}) {
      std::vector<std::uint8_t> wire = {0xC0, 0x01, 0, 0, 0, 0};  // a four-byte length
      tslv::wire::EncodeFixed32(wire.data() + 2, static_cast<std::uint32_t>(bytes.size()));
      wire.insert(wire.end(), bytes.begin(), bytes.end());
      std::optional<std::string> fresh;
      std::optional<tslv::Fault> fault;
      std::uint64_t left = 0;
      {
        tslv::Reader reader(wire);
        const Record record = Must(reader.next());
        try {
          fresh = record.read_utf8();
        } catch (const tslv::Error& error) {
          fault = error.fault();
        }
        left = record.remaining();
      }
      ASSERT_NE(fresh.has_value(), fault.has_value());
      for (std::size_t size : held) {
        SCOPED_TRACE(::testing::Message() << value.size() << " bytes of text, " << bytes.size()
                                          << " in the record, after " << size);
        tslv::Reader reader(wire);
        const Record record = Must(reader.next());
        std::string text(size, 'z');
        try {
          record.read_utf8(text);
          ASSERT_TRUE(fresh.has_value());
          EXPECT_EQ(*fresh, text);
        } catch (const tslv::Error& error) {
          ASSERT_TRUE(fault.has_value()) << error.what();
          EXPECT_EQ(*fault, error.fault());
          EXPECT_EQ("", text);
        }
        EXPECT_EQ(left, record.remaining());
      }
    }
  }
}

// The component reads strings in the form of the last header it read; a
// record's own strings keep its form after a nested record of the other.
TEST(LayerReaderTest, StringsAfterANestedRecordKeepTheirRecordsForm) {
  // Read in the wrong form, the first parent's string would end at the first zero of its length
  // prefix and come out empty. The second would take 4F 4B 00 for the start of a four-byte prefix
  // and run past the record.
  const char* const cases[] = {
      // length-prefixed 1 holds terminated 2 ("Hi"), then "OK"
      "50 01 0C 40 02 03 48 69 00 00 00 00 02 4F 4B",
      // terminated 1 holds length-prefixed 2 ("Hi"), then "OK"
      "40 01 0C 50 02 06 00 00 00 02 48 69 4F 4B 00",
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(bytes);
    tslv::Reader reader(Hex(bytes));
    const Record parent = Must(reader.next());
    EXPECT_EQ(u"Hi", Must(parent.child()).read_string());
    EXPECT_EQ("OK", parent.read_utf8());
    EXPECT_EQ(0u, parent.remaining());
  }
}

// Reads the data as `ops` says and returns whatever fault that meets:
// "walk" every record as records nested to the end, "next" the next
// top-level record, "child" the next record in the current one, and reads
// of the current record's values.
void RunOps(tslv::Reader& reader, std::string_view ops) {
  // A stack of the records opened so far, with the current one last. Parents stay in it while a
  // child is read.
  std::vector<Record> open;
  // Recursion through a std::function, as the lambda has to call itself by name. It takes whatever
  // bytes a record holds for headers, so it suits data where the fault lies in the structure.
  std::function<void(const Record&)> walk = [&](const Record& r) {
    for (const Record& child : r.children()) walk(child);
  };
  auto current = [&]() -> const Record& {
    if (open.empty()) throw std::logic_error("no record open");
    return open.back();
  };
  while (!ops.empty()) {
    const std::size_t space = ops.find(' ');
    const std::string_view op = ops.substr(0, space);
    // The last operation has no space after it. Without this test npos + 1 would wrap to 0 and the
    // same operation would run forever.
    ops = space == ops.npos ? std::string_view{} : ops.substr(space + 1);
    if (op == "walk") {
      for (const Record& r : reader.records()) walk(r);
    } else if (op == "next") {
      // Replaces the whole stack, since moving to the next top-level record leaves the records
      // nested in the one before.
      open = {Must(reader.next())};
    } else if (op == "child") {
      open.push_back(Must(current().child()));
    } else if (op == "u8") {
      current().read<std::uint8_t>();
    } else if (op == "i32") {
      current().read<std::int32_t>();
    } else if (op == "c16") {
      current().read_compact16();
    } else if (op == "c32") {
      current().read_compact32();
    } else if (op == "rect") {
      current().read_rect();
    } else if (op == "str") {
      current().read_string();
    } else if (op == "utf8") {
      current().read_utf8();
    } else if (op == "date_time") {
      current().read_date_time();
    } else if (op == "block4") {
      std::uint8_t bytes[4];
      current().read_block(bytes);
    } else {
      throw std::logic_error("unknown op");
    }
  }
}

struct FaultCase {
  const char* bytes;
  // Operations for RunOps, separated by single spaces. The last one is expected to meet the fault;
  // one met earlier would show as another fault, offset or path.
  const char* ops;
  Fault fault;
  // For a bad header this is where the header starts, and for a bad value where the value starts.
  // In "40 01 04 40 02 05 41" the child's header at 3 claims five bytes where the parent has one
  // left, so the fault lies at 3.
  std::uint64_t offset;
  const char* path;
};

// Cut and lying data: each fault where it lies, in the record it lies in.
const FaultCase kFaults[] = {
    // Headers cut by the end of the data.
    {"40", "walk", Fault::truncated_header, 0, "?[0]"},
    {"40 05 00 60", "walk", Fault::truncated_header, 3, "?[1]"},
    {"60 05 00", "walk", Fault::truncated_header, 0, "5[0]"},
    {"80 05 01", "walk", Fault::truncated_header, 0, "5[0]"},
    {"44 00", "walk", Fault::truncated_header, 0, "?[0]"},  // a word that marks a type word
    {"44 00 04 00", "walk", Fault::truncated_header, 0, "1024[0]"},
    // Lengths past the end of the data, or of the enclosing record.
    {"40 05 05 41", "walk", Fault::length_past_data, 0, "5[0]"},
    {"01 2C C0 05 FF FF FF FF", "walk", Fault::length_past_data, 2, "5[1]"},
    {"40 01 04 40 02 05 41", "walk", Fault::length_past_record, 3, "1[0]/2[0]"},
    {"40 01 02 60 02", "walk", Fault::length_past_record, 3, "1[0]/2[0]"},
    {"40 01 02 60 02 00 07 00", "walk", Fault::length_past_record, 3, "1[0]/2[0]"},
    {"40 01 01 40", "walk", Fault::length_past_record, 3, "1[0]/?[0]"},
    {"40 01 04 40 02 00 40", "walk", Fault::length_past_record, 6, "1[0]/?[1]"},
    // Reads past the end of the current record.
    {"40 05 02 00 01 40 06 00", "next i32", Fault::read_past_record, 3, "5[0]"},
    {"40 05 00 40 06 00", "next u8", Fault::read_past_record, 3, "5[0]"},
    {"40 05 01 81 40 06 00", "next c16", Fault::read_past_record, 3, "5[0]"},
    {"40 05 03 80 00 80 40 06 00", "next c32", Fault::read_past_record, 3, "5[0]"},
    {"40 05 07 00 01 00 02 00 03 00", "next rect", Fault::read_past_record, 3, "5[0]"},
    {"40 05 02 01 02 40 06 00", "next block4", Fault::read_past_record, 3, "5[0]"},
    {"40 05 04 00 25 68 58", "next date_time", Fault::read_past_record, 3, "5[0]"},
    {"40 05 02 41 42 40 06 01 00", "next str", Fault::read_past_record, 3, "5[0]"},
    {"50 05 06 00 00 00 05 48 69", "next str", Fault::read_past_record, 3, "5[0]"},
    {"40 01 05 40 02 02 00 01 00", "next child i32", Fault::read_past_record, 6, "1[0]/2[0]"},
    // Strings that end with the data, or are not well-formed.
    {"40 05 02 41 42", "next str", Fault::truncated_value, 3, "5[0]"},
    {"40 05 04 63 61 FF 00", "next str", Fault::ill_formed_string, 3, "5[0]"},
    {"40 05 04 C3 28 41 00", "next str", Fault::ill_formed_string, 3, "5[0]"},
    {"40 05 07 ED A0 BD ED B8 80 00", "next str", Fault::ill_formed_string, 3, "5[0]"},
    {"50 05 07 00 00 00 03 48 C3 00", "next str", Fault::ill_formed_string, 3, "5[0]"},
    {"50 05 08 00 00 00 04 48 00 69 00", "next str", Fault::ill_formed_string, 3, "5[0]"},
    {"40 05 04 ED A0 80 00", "next utf8", Fault::ill_formed_string, 3, "5[0]"},
};

// An unterminated string is a truncated value when its record ends with the data, as in "40 05 02
// 41 42", but a read past the record when another record follows it.
TEST(LayerReaderTest, CutAndLyingDataRaiseErrorsWithOffsetAndPath) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(std::string(c.bytes) + " / " + c.ops);
    tslv::Reader reader(Hex(c.bytes));
    ExpectLayerError([&] { RunOps(reader, c.ops); }, c.fault, c.offset, c.path);
  }
}

// A stream that cannot tell its size: the end of the data shows only where
// a read meets it.
TEST(LayerReaderTest, DataOfUnknownSizeEndsWhereAReadMeetsIt) {
  const FaultCase cases[] = {
      {"40", "walk", Fault::truncated_header, 0, "?[0]"},
      {"01 2C 60 05 00", "walk", Fault::truncated_header, 2, "5[1]"},
      {"44 00", "walk", Fault::truncated_header, 0, "?[0]"},
      {"44 00 04 00", "walk", Fault::truncated_header, 0, "1024[0]"},
      {"40 05 04 00 01", "next i32", Fault::truncated_value, 3, "5[0]"},
      {"50 05 09 00 00 00 05 48 69", "next str", Fault::truncated_value, 3, "5[0]"},
      {"50 05 07 00 00 00 05 48 69", "next str", Fault::read_past_record, 3, "5[0]"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    TestStream stream(Hex(c.bytes));
    stream.stat_failure = E_NOTIMPL;
    tslv::Reader reader = tslv::com::reader(&stream);
    EXPECT_EQ(tslv::Error::npos, reader.size());
    ExpectLayerError([&] { RunOps(reader, c.ops); }, c.fault, c.offset, c.path);
  }
  TestStream whole(Hex("40 05 00 01 2C"));
  whole.stat_failure = E_NOTIMPL;
  tslv::Reader reader = tslv::com::reader(&whole);
  int records = 0;
  for (const Record& r : reader.records()) records += r.type() == 5 || r.type() == 300;
  EXPECT_EQ(2, records);
}

// The records before a fault in the top-level structure read as usual;
// after it, every step reports it again.
TEST(LayerReaderTest, AFaultInTheTopLevelStructureStays) {
  // Record 6 at offset 4 claims nine bytes where one is left. With no believable end to it, the
  // reader cannot tell where a following record would start.
  tslv::Reader reader(Hex("40 05 01 41 40 06 09 00"));
  EXPECT_EQ(0x41, Must(reader.next()).read<std::uint8_t>());
  ExpectLayerError([&] { reader.next(); }, Fault::length_past_data, 4, "6[1]");
  // The index stays at [1] too, so a failed step does not count as a record.
  ExpectLayerError([&] { reader.next(); }, Fault::length_past_data, 4, "6[1]");
}

// A fault inside a record leaves the records around it readable.
TEST(LayerReaderTest, AFaultInsideARecordLeavesTheRestReadable) {
  tslv::Reader reader(Hex("40 01 07 40 02 05 41 00 00 00 40 03 01 2A"));
  const Record first = Must(reader.next());
  ExpectLayerError([&] { first.child(); }, Fault::length_past_record, 3, "1[0]/2[0]");
  // The enclosing record reads on after the bad header.
  EXPECT_EQ(4u, first.remaining());
  // The rejected child's header at 3 to 5 is consumed, and the four bytes after it are read as a
  // plain long of the parent.
  EXPECT_EQ(0x41000000, first.read<std::int32_t>());
  EXPECT_EQ(0x2A, Must(reader.next()).read<std::uint8_t>());
}

TEST(LayerReaderTest, ReadsAHostStreamFromWhereItStands) {
  TestStream stream(Hex("FF FF 40 05 01 41 01 2C"));
  stream.position_ = 2;
  {
    tslv::Reader reader = tslv::com::reader(&stream);
    EXPECT_EQ(6u, reader.size());
    const Record record = Must(reader.next());
    EXPECT_EQ(0u, record.offset());
    EXPECT_EQ(0x41, record.read<std::uint8_t>());
    EXPECT_EQ(4u, Must(reader.next()).offset());
    EXPECT_FALSE(reader.next());
  }
  EXPECT_EQ(0, stream.refs());
}

TEST(LayerReaderTest, OwnsTheBytesItIsGiven) {
  // Declared outside the inner scope so that the reader outlives the vector it was filled from.
  std::optional<tslv::Reader> reader;
  {
    std::vector<std::uint8_t> bytes = Hex("40 05 02 12 34");
    reader.emplace(std::move(bytes));
  }
  EXPECT_EQ(0x1234, Must(reader->next()).read<std::uint16_t>());
}

TEST(LayerReaderTest, ReadsAFile) {
  // A random number in the name keeps test runs at the same time from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("layer_reader_" + std::to_string(std::random_device{}()) + ".tslv");
  const std::vector<std::uint8_t> bytes = Hex(kNested);
  {
    // The inner scope closes the stream, so that the bytes are in the file before it is opened for
    // reading. Binary mode prevents any newline translation.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  {
    // Another scope, so that the reader is gone before the file is removed.
    tslv::Reader reader = tslv::Reader::from_file(path);
    EXPECT_EQ(bytes.size(), reader.size());
    const Record first = Must(reader.next());
    EXPECT_EQ(7, first.read<std::int32_t>());
    EXPECT_EQ(9, Must(first.child()).schema());
    EXPECT_EQ(300, Must(reader.next()).type());
    EXPECT_FALSE(reader.next());
  }
  // Removing the file also sets up the next check, which opens the same path and must get the
  // system's file-not-found code under the general fault.
  std::filesystem::remove(path);
  try {
    tslv::Reader::from_file(path);
    ADD_FAILURE() << "a missing file opened";
  } catch (const tslv::Error& error) {
    EXPECT_EQ(Fault::failure, error.fault());
    EXPECT_EQ(static_cast<HRESULT>(0x80070002u), error.code()) << error.what();
    EXPECT_STREQ("HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", error.name());
  }
}

TEST(LayerReaderTest, ErrorsSayWhatWhereAndWhichCode) {
  tslv::Reader reader(Hex("40 05 02 00 01"));
  const Record record = Must(reader.next());
  try {
    record.read<std::int32_t>();
    FAIL() << "no error";
  } catch (const tslv::Error& error) {
    EXPECT_STREQ(
        "a read of 4 bytes runs past the end of the record (2 bytes left) at offset 3 (0x3) "
        "in 5[0] (E_BOUNDS (0x8000000B): a read or value outside the range it must keep to)",
        error.what());
  }
  // Nothing was read: the record's bytes are all still there.
  EXPECT_EQ(1, record.read<std::uint16_t>());
}

}  // namespace
