// The way back from JSON: records in the writer's form and in others,
// values with or without their form, and documents that are no dump.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/inspect/encode.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

// Gives the encoded bytes as uppercase hex pairs with a space between, so expected strings must be
// spelled the same way. An EncodeError passes through to the caller, which the refusal test relies
// on. A null schema means each value must name its own form or bring its bytes.
std::string EncodeText(const std::string& json, const Schema* schema = nullptr) {
  std::istringstream in(json);
  std::ostringstream out;
  Encode(in, schema, out);
  // The span below only points into this string, so the copy needs a name that outlives the call
  // to Hex.
  const std::string bytes = out.str();
  return Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Each row pins exact bytes. In "nested records", the outer length 05 counts the four bytes of the
// inner record, 40 02 01 41, plus the raw FF; the 60 stands after that record. With no schema
// given and no content, a record is just its two header bytes, 00 05, with no length field.
TEST(EncodeTest, WritesWhatTheDocumentDescribes) {
  struct Case {
    const char* what;
    const char* json;
    const char* hex;
  };
  // In "values by form" the length 1D is 29: long 4, string 3 with its closing NUL, rect 10, date
  // and time 4 each, compact 2 and nested record 2. In the rect, 40000 does not fit the short form
  // and becomes 80 00 9C 40, while 1, 2 and 3 take two bytes each. The time is seconds since
  // midnight: 13:45:30 is 49530, or C1 7A. The compact value comes out as its given bytes, 80 05.
  const Case cases[] = {
      {"nothing", R"({"records": []})", ""},
      {"bytes", R"({"records": [{"type": 5, "schema": 1360, "bytes": "41"}]})", "40 05 01 41"},
      {"no schema given is the default", R"({"records": [{"type": 5}]})", "00 05"},
      {"nested records and raw bytes between",
       R"({"records": [{"type": 1, "records": [{"type": 2, "bytes": "41"}, {"bytes": "FF"}]},
                       {"bytes": "60"}]})",
       "40 01 05 40 02 01 41 FF 60"},
      {"values by form",
       R"({"records": [{"type": 1024, "schema": 7, "values": [
            {"form": "long", "value": 300}, {"form": "string", "value": "é"},
            {"form": "rect", "value": {"left": 1, "top": 2, "right": 3, "bottom": 40000}},
            {"form": "date", "value": "2000-01-01"}, {"form": "time", "value": "13:45:30"},
            {"form": "compact8_16", "value": 5, "bytes": "80 05"},
            {"form": "records", "records": [{"type": 3}]}]}]})",
       "64 00 04 00 00 07 1D 00 00 01 2C C3 A9 00 00 01 00 02 00 03 80 00 9C 40 00 25 68 58 00 00 "
       "C1 7A 80 05 00 03"},
      {"the header's own form",
       R"({"records": [{"type": 5, "string_length": true, "length_width": 4, "bytes": "41"},
                       {"type": 1, "records": [{"type": 6, "schema_field": true}]},
                       {"type": 5, "two_word": true}, {"type": 3077, "two_word": false}]})",
       "D0 05 00 00 00 01 41 40 01 04 20 06 05 50 04 00 00 05 0C 05"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeText(c.json), c.hex);
  }
}

// The values take their forms from the schema by position: the first is the string and the
// repeated long serves both that follow. The length 0B is 3 bytes for "Hi" with its NUL plus two
// longs of 4, and -1 becomes FF FF FF FF.
TEST(EncodeTest, ASchemaGivesTheFormsOfValuesThatNameNone) {
  const Schema schema = ParseSchema("record 5 note {\n  string text\n  long* counts\n}\n");
  EXPECT_EQ(EncodeText(R"({"records": [{"type": 5, "values": [
                         {"value": "Hi"}, {"value": 300}, {"value": -1}]}]})",
                       &schema),
            "40 05 0B 48 69 00 00 00 01 2C FF FF FF FF");
}

// Each refusal must come as an EncodeError whose text holds the given words, including the path to
// the failing item where the row lists one. The last row has a valid record first, so the index
// has to be that of the second. Type 1024 cannot take the short header, because its first byte
// would be 04, which already begins the two-word form.
TEST(EncodeTest, RefusesWhatIsNoDumpAndSaysWhere) {
  struct Case {
    const char* json;
    const char* says;
  };
  const Case cases[] = {
      {"[1, 2", "not JSON"},
      {R"({"record": []})", "needs \"records\""},
      {R"({"records": [5]})", "records[0]: a record is an object"},
      {R"({"records": [{"type": 70000}]})", "records[0]: \"type\" is a number from 0 to 65535"},
      {R"({"records": [{"bytes": "4"}]})", "records[0]: \"bytes\" is hex text"},
      {R"({"records": [{"type": 1, "bytes": "41", "records": []}]})", "one of them"},
      {R"({"records": [{"type": 1, "records": [{"type": 2, "values": [{"value": 1}]}]}]})",
       "records[0].records[0].values[0]: a value needs a \"form\""},
      {R"({"records": [{"type": 1, "values": [{"form": "byte", "value": 256}]}]})",
       "records[0].values[0]: not a whole number from 0 to 255: 256"},
      {R"({"records": [{"type": 1, "values": [{"form": "float", "value": 1}]}]})",
       "no such form: float"},
      {R"({"records": [{"type": 1, "values": [{"form": "date", "value": "2000-13-01"}]}]})",
       "not a date or time of this form: 2000-13-01"},
      {R"({"records": [{"type": 1, "values": [{"form": "point", "value": {"x": 1}}]}]})",
       "the member \"y\" is missing"},
      {R"({"records": [{"type": 1024, "two_word": false}]})", "no header of that form"},
      {R"({"records": [{"type": 1, "length_width": 1, "bytes": "00"}, {"type": 1, "length_width": 0, "bytes": "00"}]})",
       "records[1]: no header of that form"},
  };
  // Nesting deep enough to exhaust the stack of a walk that followed it.
  std::string deep = R"({"records": [)";
  // Each round opens one object and one array, and the next loop closes both with "]}". The two
  // loop counts must stay equal, or the text would be refused as not JSON before its depth
  // mattered.
  for (int i = 0; i < 2000; ++i) deep += R"({"type": 1, "records": [)";
  for (int i = 0; i < 2000; ++i) deep += "]}";
  deep += "]}";
  try {
    EncodeText(deep);
    ADD_FAILURE() << "accepted";
  } catch (const EncodeError& error) {
    EXPECT_NE(std::string(error.what()).find("nested deeper than 256"), std::string::npos);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      EncodeText(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const EncodeError& error) {
      // Looks for a part of the message only, so the wording around it may change; the full text
      // is printed when the part is absent.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tslv::inspect
