// The dump of hand-made data: the tree, what a schema makes of it, and the
// problems it reports, with their offsets and record paths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/inspect/dump.h"
#include "tools/inspect/encode.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

// What one dump gave: the text it wrote and the messages its callback received, in the order they
// came. The two are kept apart so that a problem marked in the text but not passed to the
// callback, or the other way round, fails a test.
struct Result {
  std::string out;
  std::vector<std::string> problems;
};

// Turns spaced hex into bytes, dumps them once and returns the text with the problems. Left to its
// defaults it gives the tree without a schema. The schema is only pointed to, so the caller keeps
// it alive during the call.
Result DumpHex(const char* hex, DumpFormat format = DumpFormat::kText,
               const Schema* schema = nullptr) {
  const auto bytes = ParseHex(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  Result result;
  DumpOptions options;
  options.format = format;
  options.schema = schema;
  // The callback writes into the local result through a reference. That holds because DumpBytes is
  // called, and has returned, before result leaves this function.
  options.problem = [&](const std::string& message) { result.problems.push_back(message); };
  std::ostringstream out;
  const std::size_t count = DumpBytes(*bytes, options, out);
  // The number DumpBytes returns must match the calls to the callback. The check sits in the
  // helper, so each dump made through it is held to this, JSON as well as tree.
  EXPECT_EQ(count, result.problems.size());
  result.out = out.str();
  return result;
}

// One input and all that its dump should give. Write the hex as upper-case pairs with one space
// between them, because ExpectWithTheWayBack compares it as text with what Hex returns. An empty
// list of problems means that the callback must not be called at all.
struct Case {
  const char* what;
  const char* hex;
  const char* text;                   // the whole dump
  std::vector<std::string> problems;  // as the options' callback receives them
};

// Compares the whole tree rather than parts of it, so a change to a column, an offset or an indent
// shows in each case it touches. A null schema gives the dump without names and decoded values.
void Expect(const Case& c, const Schema* schema) {
  SCOPED_TRACE(c.what);
  const Result result = DumpHex(c.hex, DumpFormat::kText, schema);
  EXPECT_EQ(result.out, c.text);
  EXPECT_EQ(result.problems, c.problems);
}

// Expect, and the dump's JSON encodes back to the same bytes.
void ExpectWithTheWayBack(const Case& c, const Schema& schema) {
  // The tree is checked first; the same bytes are then dumped a second time as JSON, the form that
  // Encode reads.
  Expect(c, &schema);
  std::istringstream in(DumpHex(c.hex, DumpFormat::kJson, &schema).out);
  std::ostringstream back;
  // The schema is not handed to Encode, so the JSON itself has to carry what is needed to rebuild
  // the bytes. This includes the rest of a value that was cut, and a count that does not match its
  // items.
  Encode(in, nullptr, back);
  const std::string bytes = back.str();
  // Where char is signed, bytes from 80 up are negative in the string. Converting each to uint8_t
  // restores them, -1 to FF for example. Comparing hex rather than raw bytes keeps a failure
  // readable.
  EXPECT_EQ(Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), c.hex) << c.what;
}

// Header numbers have their high byte first. A record without a schema field counts as schema
// 1360, which is 05 50 in hex, so 60 05 05 50 00 only spells out the default, and the dump notes
// that in parentheses. 44 00 00 05 00 puts type 5 in a second word, though 00 05 says the same in
// two bytes. 0C 05 is type 3077, hex C05, in a single word.
TEST(DumpTest, ShowsRecordsNestedRecordsAndBytes) {
  // A path step is the type and the place among all siblings, whatever their types. Under 40 01 08
  // the inner records take 4 + 2 + 2 bytes, fill the area exactly and become 2[0], 3[1] and 4[2].
  // Under 40 01 03 the inner header asks for 5 bytes with none left, so the area is shown as
  // bytes. That is no problem to report, since without a schema nothing says that records belong
  // there.
  const Case cases[] = {
      {"nothing", "", "", {}},
      {"one record",
       "40 05 01 41",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 1  header 40 05 01\n"
       "         3 (0x00000003)    41                                               |A|\n",
       {}},
      {"an empty record and a schema field",
       "00 05 20 06 00 07",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 0  header 00 05\n"
       "         2 (0x00000002)  record 6[1]  type 6  schema 7  length 0  header 20 06 00 07\n",
       {}},
      {"a value area of records",
       "40 01 08 40 02 01 41 00 03 00 04",
       "         0 (0x00000000)  record 1[0]  type 1  schema 1360  length 8  header 40 01 08\n"
       "         3 (0x00000003)    record 1[0]/2[0]  type 2  schema 1360  length 1  header 40 02 "
       "01\n"
       "         6 (0x00000006)      41                                               |A|\n"
       "         7 (0x00000007)    record 1[0]/3[1]  type 3  schema 1360  length 0  header 00 03\n"
       "         9 (0x00000009)    record 1[0]/4[2]  type 4  schema 1360  length 0  header 00 04\n",
       {}},
      {"records that do not fill the area are bytes",
       "40 01 03 40 02 05",
       "         0 (0x00000000)  record 1[0]  type 1  schema 1360  length 3  header 40 01 03\n"
       "         3 (0x00000003)    40 02 05                                         |@..|\n",
       {}},
      {"sixteen bytes a line",
       "40 07 12 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52",
       "         0 (0x00000000)  record 7[0]  type 7  schema 1360  length 18  header 40 07 12\n"
       "         3 (0x00000003)    41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  "
       "|ABCDEFGHIJKLMNOP|\n"
       "        19 (0x00000013)    51 52                                            |QR|\n",
       {}},
      {"the forms the writer does not use",
       "44 00 00 05 00 90 05 00 02 48 69 60 05 05 50 00",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 0  header 44 00 00 05 00 "
       " (two-word, "
       "1-byte length)\n"
       "         5 (0x00000005)  record 5[1]  type 5  schema 1360  length 2  header 90 05 00 02  "
       "(string-length, "
       "2-byte length)\n"
       "         9 (0x00000009)    48 69                                            |Hi|\n"
       "        11 (0x0000000B)  record 5[2]  type 5  schema 1360  length 0  header 60 05 05 50 00 "
       " (schema "
       "field, 1-byte length)\n",
       {}},
      {"a type above 1023 in one word",
       "0C 05",
       "         0 (0x00000000)  record 3077[0]  type 3077  schema 1360  length 0  header 0C 05  "
       "(one-word)\n",
       {}},
  };
  for (const Case& c : cases) Expect(c, nullptr);
}

// Each message gives the offset of the record's header, not the point where the data runs out. The
// type in the path is a question mark until the header has supplied it: 60 alone and 44 00 07 do
// not, while 80 06 00 gives type 6 in its first word and lacks only the last byte of its two-byte
// length.
TEST(DumpTest, BadDataGivesItsOffsetAndPath) {
  // The bytes that remain are still shown, above the mark. 80 06 00 C8 asks for 200 bytes where 3
  // are left. The four-byte length tests the arithmetic: the value starts at offset 6, and 6 +
  // 4294967295 wraps to 5 in 32 bits, which would seem to lie inside the seven bytes of data.
  const Case cases[] = {
      {"a header cut short",
       "40 05 01 41 60",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 1  header 40 05 01\n"
       "         3 (0x00000003)    41                                               |A|\n"
       "         4 (0x00000004)  bytes that are no record:\n"
       "         4 (0x00000004)    60                                               |`|\n"
       "                         ! header cut short, 1 byte left\n",
       {"at offset 4 (0x4) in ?[1]: header cut short, 1 byte left"}},
      {"a header cut after its word, which gives the type",
       "80 06 00",
       "         0 (0x00000000)  bytes that are no record:\n"
       "         0 (0x00000000)    80 06 00                                         |...|\n"
       "                         ! header cut short, 3 bytes left\n",
       {"at offset 0 (0x0) in 6[0]: header cut short, 3 bytes left"}},
      {"a two-word header cut before its type",
       "00 05 44 00 07",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 0  header 00 05\n"
       "         2 (0x00000002)  bytes that are no record:\n"
       "         2 (0x00000002)    44 00 07                                         |D..|\n"
       "                         ! header cut short, 3 bytes left\n",
       {"at offset 2 (0x2) in ?[1]: header cut short, 3 bytes left"}},
      {"a length past the end",
       "40 05 01 41 80 06 00 C8 01 02 03",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 1  header 40 05 01\n"
       "         3 (0x00000003)    41                                               |A|\n"
       "         4 (0x00000004)  record 6[1]  type 6  schema 1360  length 200  header 80 06 00 C8  "
       "(2-byte "
       "length)\n"
       "         8 (0x00000008)    01 02 03                                         |...|\n"
       "                           ! length 200, 3 bytes left\n",
       {"at offset 4 (0x4) in 6[1]: length 200, 3 bytes left"}},
      {"a four-byte length of 2^32 - 1",
       "C0 05 FF FF FF FF 00",
       "         0 (0x00000000)  record 5[0]  type 5  schema 1360  length 4294967295  header C0 05 "
       "FF FF FF FF\n"
       "         6 (0x00000006)    00                                               |.|\n"
       "                           ! length 4294967295, 1 byte left\n",
       {"at offset 0 (0x0) in 5[0]: length 4294967295, 1 byte left"}},
  };
  for (const Case& c : cases) Expect(c, nullptr);
}

// The string-length flag in the header decides how a string is read. Without it the text runs to a
// 00 byte; with it a four-byte count comes first. A count of 2 gives Hi, a count of 1 followed by
// 41 gives the empty text, and a count of 0 gives no text, which the tree keeps apart from an
// empty one.
TEST(DumpTest, ASchemaNamesRecordsAndDecodesTheirValues) {
  // A field without a name is shown by its form alone. The star repeats a form up to the end of
  // the record, and block 2 is two bytes shown as they are.
  const Schema schema = ParseSchema(
      "record 5 note {\n  string text\n  long count\n}\n"
      "record 6 folder {\n  records\n}\n"
      "record 7 samples {\n  short*\n}\n"
      "record 8 {\n  date day\n  time\n  datetime\n  block 2 tag\n}\n"
      "record 9 {\n  compact8_16\n  point\n  rect\n  char\n}\n");
  // Values follow each other without gaps: 48 69 00 is Hi with its end byte and 00 00 01 2C is
  // 300, together the 7 bytes of the first record. The day 00 25 68 58 is 2451544, which names
  // 2000-01-01, and the time 00 00 C1 7A is 49530 seconds, 13 * 3600 + 45 * 60 + 30. Bytes are
  // added behind a value whose stored form is not the writer's, such as 80 05 for a 5.
  const Case cases[] = {
      {"values in order",
       "40 05 07 48 69 00 00 00 01 2C",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 7  header 40 05 07\n"
       "         3 (0x00000003)    string text = \"Hi\"\n"
       "         6 (0x00000006)    long count = 300\n",
       {}},
      {"a repeat to the end, and nested records",
       "40 06 07 40 07 04 FF FE 00 07",
       "         0 (0x00000000)  record 6[0] folder  type 6  schema 1360  length 7  header 40 06 "
       "07\n"
       "         3 (0x00000003)    records:\n"
       "         3 (0x00000003)      record 6[0]/7[0] samples  type 7  schema 1360  length 4  "
       "header 40 07 04\n"
       "         6 (0x00000006)        short = -2\n"
       "         8 (0x00000008)        short = 7\n",
       {}},
      {"dates, times and a block",
       "40 08 12 00 25 68 58 00 00 C1 7A 00 25 68 58 00 00 C1 7A AB CD",
       "         0 (0x00000000)  record 8[0]  type 8  schema 1360  length 18  header 40 08 12\n"
       "         3 (0x00000003)    date day = \"2000-01-01\"\n"
       "         7 (0x00000007)    time = \"13:45:30\"\n"
       "        11 (0x0000000B)    datetime = \"2000-01-01T13:45:30\"\n"
       "        19 (0x00000013)    block tag:\n"
       "        19 (0x00000013)      AB CD                                            |..|\n",
       {}},
      {"twips, and bytes that are not the writer's",
       "40 09 0F 80 05 00 01 00 02 00 03 00 04 00 05 00 06 41",
       "         0 (0x00000000)  record 9[0]  type 9  schema 1360  length 15  header 40 09 0F\n"
       "         3 (0x00000003)    compact8_16 = 5  (bytes 80 05)\n"
       "         5 (0x00000005)    point = x 1, y 2\n"
       "         9 (0x00000009)    rect = left 3, top 4, right 5, bottom 6\n"
       "        17 (0x00000011)    char = 65 'A'\n",
       {}},
      {"the empty text, which is the lone 00 of the terminated form",
       "40 05 05 00 00 00 00 2A",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 5  header 40 05 05\n"
       "         3 (0x00000003)    string text = \"\"\n"
       "         4 (0x00000004)    long count = 42\n",
       {}},
      {"the counted form's empty text and no text",
       "50 05 09 00 00 00 01 41 00 00 00 2A 50 05 08 00 00 00 00 00 00 00 07",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 9  header 50 05 09  "
       "(string-length)\n"
       "         3 (0x00000003)    string text = \"\"  (bytes 00 00 00 01 41)\n"
       "         8 (0x00000008)    long count = 42\n"
       "        12 (0x0000000C)  record 5[1] note  type 5  schema 1360  length 8  header 50 05 08  "
       "(string-length)\n"
       "        15 (0x0000000F)    string text = (no text)  (bytes 00 00 00 00)\n"
       "        19 (0x00000013)    long count = 7\n",
       {}},
      {"a length-prefixed string",
       "50 05 0A 00 00 00 02 48 69 00 00 00 2A",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 10  header 50 05 0A "
       " "
       "(string-length)\n"
       "         3 (0x00000003)    string text = \"Hi\"  (bytes 00 00 00 02 48 69)\n"
       "         9 (0x00000009)    long count = 42\n",
       {}},
  };
  for (const Case& c : cases) Expect(c, &schema);
}

// Days at the edges of the calendar and of the years a DATE holds: the
// day each number names, with its number where no DATE holds it, and the
// way back to the same bytes.
TEST(DumpTest, DatesAreTheDaysTheirNumbersName) {
  // The date takes 4 bytes and the datetime 8, a day and then a time. These 12 bytes are the 0C in
  // the header built below.
  const Schema schema = ParseSchema("record 8 {\n  date\n  datetime\n}\n");
  // One day number, tried in both fields. The two JSON members are parsed before they are
  // compared, while tree is matched as text and so includes the quotes around a plain date.
  struct DayCase {
    const char* what;
    const char* day;       // the day number's bytes
    const char* date;      // the date's JSON value
    const char* datetime;  // with 13:45:30
    const char* tree;      // the date's line in the tree, after "date = "
  };
  // The value takes one of three shapes. Days 1757582 to 5373483, 0100-01-01 to 9999-12-31, are
  // plain strings. Beyond them, from year 1 on, the number stands beside the date, and before year
  // 1 the number stands alone. Rows lie on both sides of these edges and at both ends of a signed
  // 32-bit number. Day 2299159 is 1582-10-04 and day 2299160 is 1582-10-15, because the calendar
  // skips the dates between.
  const DayCase cases[] = {
      {"the first day number", "80 00 00 00", R"({"day": -2147483648})",
       R"({"day": -2147483648, "time": "13:45:30"})",
       "day -2147483648 (before year 1, beyond the years of a DATE)"},
      {"day -1", "FF FF FF FF", R"({"day": -1})", R"({"day": -1, "time": "13:45:30"})",
       "day -1 (before year 1, beyond the years of a DATE)"},
      {"the day before year 1", "00 1A 44 4E", R"({"day": 1721422})",
       R"({"day": 1721422, "time": "13:45:30"})",
       "day 1721422 (before year 1, beyond the years of a DATE)"},
      {"year 1", "00 1A 44 4F", R"({"day": 1721423, "date": "0001-01-01"})",
       R"({"day": 1721423, "date": "0001-01-01", "time": "13:45:30"})",
       "0001-01-01 (day 1721423, beyond the years of a DATE)"},
      {"the day before the years of a DATE", "00 1A D1 8D",
       R"({"day": 1757581, "date": "0099-12-31"})",
       R"({"day": 1757581, "date": "0099-12-31", "time": "13:45:30"})",
       "0099-12-31 (day 1757581, beyond the years of a DATE)"},
      {"their first day", "00 1A D1 8E", R"("0100-01-01")", R"("0100-01-01T13:45:30")",
       R"("0100-01-01")"},
      {"the last Julian day", "00 23 15 17", R"("1582-10-04")", R"("1582-10-04T13:45:30")",
       R"("1582-10-04")"},
      {"the first Gregorian day", "00 23 15 18", R"("1582-10-15")", R"("1582-10-15T13:45:30")",
       R"("1582-10-15")"},
      {"the last day of a DATE", "00 51 FE 2B", R"("9999-12-31")", R"("9999-12-31T13:45:30")",
       R"("9999-12-31")"},
      {"the day after it", "00 51 FE 2C", R"({"day": 5373484, "date": "+10000-01-01"})",
       R"({"day": 5373484, "date": "+10000-01-01", "time": "13:45:30"})",
       "+10000-01-01 (day 5373484, beyond the years of a DATE)"},
      {"the last day number", "7F FF FF FF", R"({"day": 2147483647, "date": "+5874898-06-04"})",
       R"({"day": 2147483647, "date": "+5874898-06-04", "time": "13:45:30"})",
       "+5874898-06-04 (day 2147483647, beyond the years of a DATE)"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same day goes into the date and the datetime, and 00 00 C1 7A after it is 13:45:30.
    const std::string hex = std::string("40 08 0C ") + c.day + " " + c.day + " 00 00 C1 7A";
    const Result json = DumpHex(hex.c_str(), DumpFormat::kJson, &schema);
    EXPECT_EQ(json.problems, std::vector<std::string>());
    const Json values = Json::parse(json.out)["records"][0]["values"];
    // Both sides are parsed, so the spacing of the JSON plays no part in the comparison.
    EXPECT_EQ(values[0]["value"], Json::parse(c.date));
    EXPECT_EQ(values[1]["value"], Json::parse(c.datetime));
    // With no bytes member beside either value, the way back below has to work from the days,
    // dates and times alone.
    EXPECT_FALSE(values[0].contains("bytes") || values[1].contains("bytes"));
    // The line break closes the match, so anything the dump added after the expected text would
    // make the search fail.
    EXPECT_NE(DumpHex(hex.c_str(), DumpFormat::kText, &schema)
                  .out.find(std::string("  date = ") + c.tree + "\n"),
              std::string::npos);
    // Neighbouring numbers must survive the trip: 1582-10-04 has to come back as 00 23 15 17 and
    // 1582-10-15 as 00 23 15 18, although their dates are eleven apart.
    std::istringstream in(json.out);
    std::ostringstream back;
    Encode(in, nullptr, back);
    const std::string bytes = back.str();
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), hex);
  }
}

// A count, then that many values, blocks or records; a count the record
// cannot hold is marked. Each comes back from its JSON byte for byte.
TEST(DumpTest, CountedListsShowTheirCountAndItems) {
  // A list names the form of its count, then the form of its items. So byte long is a one-byte
  // count of longs, and schar record phone is a signed one-byte count of records of the type
  // called phone, which is 5 here.
  const Schema schema = ParseSchema(
      "record 2 contact {\n  list byte long numbers\n  string note\n}\n"
      "record 3 {\n  list compact8_16 block 2 tags\n}\n"
      "record 4 {\n  list schar record phone phones\n}\n"
      "record 5 phone {\n  enum kind\n}\n");
  // The first record holds 1 byte of count, 2 * 4 of longs and 3 of text, 12 in all. With a count
  // of 3 and only 5 bytes after it, the second long is cut; that one mark stands for the rest, and
  // neither the third item nor the note is reported. When a nested record runs past its parent,
  // its own message comes before the list's, though the list starts earlier. FF is -1 in an schar,
  // so no items are read.
  const Case cases[] = {
      {"values, and a value after them",
       "40 02 0C 02 00 00 00 07 FF FF FF FF 48 69 00",
       "         0 (0x00000000)  record 2[0] contact  type 2  schema 1360  length 12  header 40 02 "
       "0C\n"
       "         3 (0x00000003)    list numbers = 2 (byte):\n"
       "         4 (0x00000004)      long = 7\n"
       "         8 (0x00000008)      long = -1\n"
       "        12 (0x0000000C)    string note = \"Hi\"\n",
       {}},
      {"a count past the end of the record",
       "40 02 06 03 00 00 00 07 00",
       "         0 (0x00000000)  record 2[0] contact  type 2  schema 1360  length 6  header 40 02 "
       "06\n"
       "         3 (0x00000003)    list numbers = 3 (byte):\n"
       "         4 (0x00000004)      long = 7\n"
       "         8 (0x00000008)      long:\n"
       "         8 (0x00000008)        00                                               |.|\n"
       "                             ! long numbers needs more than the 1 byte left\n",
       {"at offset 8 (0x8) in 2[0]: long numbers needs more than the 1 byte left"}},
      {"blocks, counted in the long form",
       "40 03 04 80 01 AB CD",
       "         0 (0x00000000)  record 3[0]  type 3  schema 1360  length 4  header 40 03 04\n"
       "         3 (0x00000003)    list tags = 1 (compact8_16)  (bytes 80 01):\n"
       "         5 (0x00000005)      block:\n"
       "         5 (0x00000005)        AB CD                                            |..|\n",
       {}},
      {"records of one type",
       "40 04 09 02 40 05 01 03 40 05 01 07",
       "         0 (0x00000000)  record 4[0]  type 4  schema 1360  length 9  header 40 04 09\n"
       "         3 (0x00000003)    list phones = 2 (schar):\n"
       "         4 (0x00000004)      record 4[0]/5[0] phone  type 5  schema 1360  length 1  header "
       "40 05 01\n"
       "         7 (0x00000007)        enum kind = 3\n"
       "         8 (0x00000008)      record 4[0]/5[1] phone  type 5  schema 1360  length 1  header "
       "40 05 01\n"
       "        11 (0x0000000B)        enum kind = 7\n",
       {}},
      {"records that run past their count's record",
       "40 04 04 02 40 05 01",
       "         0 (0x00000000)  record 4[0]  type 4  schema 1360  length 4  header 40 04 04\n"
       "         3 (0x00000003)    list phones = 2 (schar):\n"
       "         4 (0x00000004)      record 4[0]/5[0] phone  type 5  schema 1360  length 1  header "
       "40 05 01\n"
       "                               ! length 1, 0 bytes left\n"
       "                           ! list phones: a count of 2, the record ends after 0\n",
       {"at offset 4 (0x4) in 4[0]/5[0]: length 1, 0 bytes left",
        "at offset 3 (0x3) in 4[0]: list phones: a count of 2, the record ends after 0"}},
      {"a record of another type among them",
       "40 04 09 02 40 05 01 03 40 06 01 07",
       "         0 (0x00000000)  record 4[0]  type 4  schema 1360  length 9  header 40 04 09\n"
       "         3 (0x00000003)    list phones = 2 (schar):\n"
       "         4 (0x00000004)      record 4[0]/5[0] phone  type 5  schema 1360  length 1  header "
       "40 05 01\n"
       "         7 (0x00000007)        enum kind = 3\n"
       "         8 (0x00000008)      record 4[0]/6[1]  type 6  schema 1360  length 1  header 40 06 "
       "01\n"
       "        11 (0x0000000B)        07                                               |.|\n"
       "                               ! list phones: a record of type 6 schema 1360 among those "
       "of type 5\n",
       {"at offset 8 (0x8) in 4[0]/6[1]: list phones: a record of type 6 schema 1360 among those "
        "of type 5"}},
      {"a negative count",
       "40 04 01 FF",
       "         0 (0x00000000)  record 4[0]  type 4  schema 1360  length 1  header 40 04 01\n"
       "         3 (0x00000003)    list phones = -1 (schar):\n"
       "                           ! list phones: a count of -1\n",
       {"at offset 3 (0x3) in 4[0]: list phones: a count of -1"}},
  };
  // The marked cases go through the way back as well: a wrong count must be encoded as it was
  // found, not replaced by the number of items.
  for (const Case& c : cases) ExpectWithTheWayBack(c, schema);
}

// A value that may be none is none where its record has ended, and cut
// where it has not.
TEST(DumpTest, ValuesThatMayBeNoneEndTheirRecord) {
  // The question mark lets a record end before the value. Without it the same end is a problem, as
  // the note with a plain long count in the next test shows.
  const Schema schema = ParseSchema("record 8 note {\n  string text\n  long? n\n  date? d\n}\n");
  // Hi with its end byte takes 3 bytes, so length 3 leaves out both n and d, and length 7 holds n
  // but not d. Length 5 leaves 2 bytes where a long needs 4: something is there, so the value
  // counts as cut rather than absent. The date after it then gets no message of its own.
  const Case cases[] = {
      {"none of them",
       "40 08 03 48 69 00",
       "         0 (0x00000000)  record 8[0] note  type 8  schema 1360  length 3  header 40 08 03\n"
       "         3 (0x00000003)    string text = \"Hi\"\n",
       {}},
      {"the first",
       "40 08 07 48 69 00 00 00 00 05",
       "         0 (0x00000000)  record 8[0] note  type 8  schema 1360  length 7  header 40 08 07\n"
       "         3 (0x00000003)    string text = \"Hi\"\n"
       "         6 (0x00000006)    long n = 5\n",
       {}},
      {"one cut",
       "40 08 05 48 69 00 00 01",
       "         0 (0x00000000)  record 8[0] note  type 8  schema 1360  length 5  header 40 08 05\n"
       "         3 (0x00000003)    string text = \"Hi\"\n"
       "         6 (0x00000006)    long n:\n"
       "         6 (0x00000006)      00 01                                            |..|\n"
       "                           ! long n needs more than the 2 bytes left\n",
       {"at offset 6 (0x6) in 8[0]: long n needs more than the 2 bytes left"}},
  };
  for (const Case& c : cases) ExpectWithTheWayBack(c, schema);
}

// A problem inside a record does not stop the dump. The record's length still tells where the next
// one starts, so in the first case the cut long ends at offset 8 and 00 02 is read there as record
// 2[1].
TEST(DumpTest, ValuesThatDoNotFitTheSchemaAreMarked) {
  const Schema schema = ParseSchema(
      "record 5 note {\n  string text\n  long count\n}\n"
      "record 6 folder {\n  records\n}\n"
      "record 7 samples {\n  short*\n}\n");
  // The search for a string's 00 byte stays inside its record: in the second case the next 00, at
  // offset 5, belongs to the header that follows. A count of 5 with 2 bytes left uses up the
  // record, so the missing long is reported too. E9 followed by 73 is no UTF-8; the text shown
  // stops before it, but the value still reaches its 00 byte, and the long is read correctly from
  // offset 9.
  const Case cases[] = {
      {"a value past the end of its record",
       "40 05 05 48 69 00 00 01 00 02",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 5  header 40 05 05\n"
       "         3 (0x00000003)    string text = \"Hi\"\n"
       "         6 (0x00000006)    long count:\n"
       "         6 (0x00000006)      00 01                                            |..|\n"
       "                           ! long count needs more than the 2 bytes left\n"
       "         8 (0x00000008)  record 2[1]  type 2  schema 1360  length 0  header 00 02\n",
       {"at offset 6 (0x6) in 5[0]: long count needs more than the 2 bytes left"}},
      {"a string with no 00 byte in its record",
       "40 05 02 48 69 00 07",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 2  header 40 05 02\n"
       "         3 (0x00000003)    string text:\n"
       "         3 (0x00000003)      48 69                                            |Hi|\n"
       "                           ! string text: no 00 byte before the end\n"
       "         5 (0x00000005)  record 7[1] samples  type 7  schema 1360  length 0  header 00 "
       "07\n",
       {"at offset 3 (0x3) in 5[0]: string text: no 00 byte before the end"}},
      {"a record that ends before its values",
       "40 05 03 48 69 00",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 3  header 40 05 03\n"
       "         3 (0x00000003)    string text = \"Hi\"\n"
       "         6 (0x00000006)    long count:\n"
       "                           ! the record ends before long count\n",
       {"at offset 6 (0x6) in 5[0]: the record ends before long count"}},
      {"bytes beyond the schema",
       "40 07 03 00 05 09",
       "         0 (0x00000000)  record 7[0] samples  type 7  schema 1360  length 3  header 40 07 "
       "03\n"
       "         3 (0x00000003)    short = 5\n"
       "         5 (0x00000005)    short:\n"
       "         5 (0x00000005)      09                                               |.|\n"
       "                           ! short needs more than the 1 byte left\n",
       {"at offset 5 (0x5) in 7[0]: short needs more than the 1 byte left"}},
      {"nested records whose length lies",
       "40 06 04 40 07 05 41",
       "         0 (0x00000000)  record 6[0] folder  type 6  schema 1360  length 4  header 40 06 "
       "04\n"
       "         3 (0x00000003)    records:\n"
       "         3 (0x00000003)      record 6[0]/7[0] samples  type 7  schema 1360  length 5  "
       "header 40 07 05\n"
       "         6 (0x00000006)        41                                               |A|\n"
       "                               ! length 5, 1 byte left\n",
       {"at offset 3 (0x3) in 6[0]/7[0]: length 5, 1 byte left"}},
      {"a length-prefixed string longer than its record",
       "50 05 06 00 00 00 05 48 69",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 6  header 50 05 06  "
       "(string-length)\n"
       "         3 (0x00000003)    string text = \"Hi\"  (bytes 00 00 00 05 48 69)\n"
       "                           ! string text of 5 bytes, 2 bytes left\n"
       "         9 (0x00000009)    long count:\n"
       "                           ! the record ends before long count\n",
       {"at offset 3 (0x3) in 5[0]: string text of 5 bytes, 2 bytes left",
        "at offset 9 (0x9) in 5[0]: the record ends before long count"}},
      {"a string that is no UTF-8",
       "40 05 0A 63 61 66 E9 73 00 00 00 00 05",
       "         0 (0x00000000)  record 5[0] note  type 5  schema 1360  length 10  header 40 05 "
       "0A\n"
       "         3 (0x00000003)    string text = \"caf\"  (bytes 63 61 66 E9 73 00)\n"
       "                           ! string text: not UTF-8\n"
       "         9 (0x00000009)    long count = 5\n",
       {"at offset 3 (0x3) in 5[0]: string text: not UTF-8"}},
  };
  for (const Case& c : cases) Expect(c, &schema);
}

TEST(DumpTest, JsonHoldsWhatTheTreeShows) {
  // Only type 5 is described, so the other two records in the data show what JSON gives for a type
  // the schema does not know.
  const Schema schema = ParseSchema("record 5 note {\n  string text\n  long count\n}\n");
  // The records start at 0, 10, 16 and 21. The second has no schema entry, and its value 00 02 41
  // is not filled by records, so it is given as bytes. The third holds type 2000, hex 7D0, in a
  // second word and spends a length byte on a length of 0; length_width records that byte. The
  // last holds an empty text, a single 00, so its long begins one byte later, at 25.
  EXPECT_EQ(DumpHex("40 05 07 48 69 00 00 00 01 2C 40 01 03 00 02 41 44 00 07 D0 00 "
                    "40 05 05 00 00 00 00 07",
                    DumpFormat::kJson, &schema)
                .out,
            "{\"records\": [\n"
            "  {\"offset\": 0, \"header\": \"40 05 07\", \"type\": 5, \"schema\": 1360, "
            "\"length\": 7, \"name\": \"note\", \"values\": [\n"
            "    {\"offset\": 3, \"form\": \"string\", \"name\": \"text\", \"value\": \"Hi\"},\n"
            "    {\"offset\": 6, \"form\": \"long\", \"name\": \"count\", \"value\": 300}\n"
            "  ]},\n"
            "  {\"offset\": 10, \"header\": \"40 01 03\", \"type\": 1, \"schema\": 1360, "
            "\"length\": 3, \"bytes\": \"00 02 41\"},\n"
            "  {\"offset\": 16, \"header\": \"44 00 07 D0 00\", \"type\": 2000, \"schema\": 1360, "
            "\"length\": 0, \"length_width\": 1},\n"
            "  {\"offset\": 21, \"header\": \"40 05 05\", \"type\": 5, \"schema\": 1360, "
            "\"length\": 5, \"name\": \"note\", \"values\": [\n"
            "    {\"offset\": 24, \"form\": \"string\", \"name\": \"text\", \"value\": \"\"},\n"
            "    {\"offset\": 25, \"form\": \"long\", \"name\": \"count\", \"value\": 7}\n"
            "  ]}\n"
            "]}\n");
}

// The data is built from the inside out, because each header needs the length of what it encloses.
// Counting the empty record of type 9 in the middle, there are 301 records.
TEST(DumpTest, NestingDeeperThanTheWalkGoesIsShownAsBytes) {
  // 300 records, each the only content of the one around it.
  std::vector<std::uint8_t> data = {0x00, 0x09};
  for (int level = 0; level < 300; ++level) {
    const std::size_t length = data.size();
    std::vector<std::uint8_t> outer;
    // A one-byte length reaches 255. The size grows by 3 a level from 2, so 85 levels use this
    // form and bring it to 257; the other 215 add 4 bytes each and end at 1117, well within two
    // bytes.
    if (length <= 0xFF) {
      outer = {0x40, 0x01, static_cast<std::uint8_t>(length)};
    } else {
      // The high byte of the length goes first. The second cast keeps only the low eight bits, so
      // 257 becomes 01 01.
      outer = {0x80, 0x01, static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length)};
    }
    // The new header is put in front by copying the old data behind it; outer then takes the place
    // of data for the next level.
    outer.insert(outer.end(), data.begin(), data.end());
    data = std::move(outer);
  }
  // Neither a schema nor a callback is set for this first dump, so DumpBytes has to manage without
  // them.
  DumpOptions options;
  std::ostringstream out;
  // Reaching the depth limit is no problem while nothing has said that the bytes are records.
  EXPECT_EQ(DumpBytes(data, options, out), 0u);
  const std::string text = out.str();
  std::size_t records = 0;
  // Each record line has its path after this word, with spaces on both sides, so the matches count
  // the records shown. Searching on from at + 1 keeps the loop from finding the same one again.
  for (std::size_t at = text.find("  record "); at != std::string::npos;
       at = text.find("  record ", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 200u);  // the levels below those, as bytes
  // The innermost record lies about a hundred levels below the limit, so its type must not appear
  // as a record's.
  EXPECT_EQ(text.find("type 9"), std::string::npos);

  // Records a schema announces stop there too, with a mark.
  const Schema schema = ParseSchema("record 1 folder {\n  records\n}\n");
  // The same options are used again, now with a schema that says each record of type 1 holds
  // records. The schema must outlive the next call, since options only points to it.
  options.schema = &schema;
  std::vector<std::string> problems;
  options.problem = [&](const std::string& problem) { problems.push_back(problem); };
  std::ostringstream announced;
  // The walk stops at the limit and marks it once. The levels below are not visited, so they add
  // no messages of their own.
  EXPECT_EQ(DumpBytes(data, options, announced), 1u);
  ASSERT_EQ(problems.size(), 1u);
  // Only the reason is matched, as the path in front of it is some two hundred steps long.
  EXPECT_NE(problems[0].find("records nested too deep to show"), std::string::npos);
}

}  // namespace
}  // namespace tslv::inspect
