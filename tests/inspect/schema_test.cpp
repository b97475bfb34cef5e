// The schema language: what it accepts and what it refuses, by line.
#include <gtest/gtest.h>

#include <string>

#include "tools/inspect/schema.h"

namespace tslv::inspect {
namespace {

// The text is parsed once and then checked by position, as records and items keep the order of the
// text. The sample holds a whole-line comment, a trailing one, a blank line, and records and items
// with and without names.
TEST(SchemaTest, ReadsRecordsAndTheirItemsInOrder) {
  const Schema schema = ParseSchema(
      "# a comment\n"
      "record 5 note {   # trailing comment\n"
      "  string text\n"
      "  datetime\n"
      "  block 4 magic\n"
      "  long* samples\n"
      "}\n"
      "\n"
      "record 5 schema 7 other {\n"
      "  block*\n"
      "}\n"
      "record 65535 {\n"
      "  compact8_16 a\n"
      "  records children\n"
      "}\n");
  // ASSERT stops the test here on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(schema.records.size(), 3u);
  const RecordSchema& note = schema.records[0];
  EXPECT_EQ(note.type, 5);
  // Without the word `schema` the field stays unset rather than 0, so this entry serves every
  // schema that has no entry of its own.
  EXPECT_FALSE(note.schema.has_value());
  EXPECT_EQ(note.name, "note");
  ASSERT_EQ(note.items.size(), 4u);
  EXPECT_EQ(note.items[0].form, Form::kString);
  EXPECT_EQ(note.items[0].name, "text");
  EXPECT_EQ(note.items[1].form, Form::kDateTime);
  EXPECT_EQ(note.items[1].name, "");
  EXPECT_EQ(note.items[2].form, Form::kBlock);
  // The number after `block` is its size and the word after that its name, so `block 4 magic`
  // gives a count of 4.
  EXPECT_EQ(note.items[2].count, 4u);
  EXPECT_FALSE(note.items[2].repeat);
  EXPECT_EQ(note.items[3].form, Form::kLong);
  EXPECT_TRUE(note.items[3].repeat);
  // `schema` right after the type takes the number that follows it, and the next word, `other`, is
  // the record's name.
  EXPECT_EQ(schema.records[1].schema, std::optional<std::uint16_t>(7));
  EXPECT_EQ(schema.records[1].items[0].form, Form::kBlock);
  // `block*` carries no size, which shows as 0. A written `block 0` is refused, so the two cannot
  // be confused.
  EXPECT_EQ(schema.records[1].items[0].count, 0u);
  EXPECT_TRUE(schema.records[1].items[0].repeat);
  // The largest type 16 bits can hold; 70000 is refused further down.
  EXPECT_EQ(schema.records[2].type, 65535);
  EXPECT_EQ(schema.records[2].items[1].form, Form::kRecords);

  // A schema of its own first, then the entry for every schema.
  EXPECT_EQ(schema.Find(5, 7), &schema.records[1]);
  // No entry has type 5 with schema 1360, so the lookup falls back to the entry without a schema.
  // The result points into `schema.records` and is good only while that vector lives unchanged.
  EXPECT_EQ(schema.Find(5, 1360), &schema.records[0]);
  EXPECT_EQ(schema.Find(6, 1360), nullptr);
}

// In a counted list the first form is that of the count stored in the data, and the second that of
// each item. A set `count_form` is what tells a list from a plain item.
TEST(SchemaTest, ReadsCountedLists) {
  const Schema schema = ParseSchema(
      "record 3 book {\n"
      "  list ushort short sizes\n"
      "  list compact16_32 block 4\n"
      "  list long record phone phones\n"  // named before it is described
      "  list byte record 9 schema\n"      // `schema` is the list's name here
      "  list enum records\n"
      "  string title\n"  // a counted list ends where its count says
      "}\n"
      "record 7 schema 2 phone {\n"
      "  string number\n"
      "}\n");
  const std::vector<SchemaItem>& items = schema.records[0].items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].count_form, std::optional<Form>(Form::kUShort));
  EXPECT_EQ(items[0].form, Form::kShort);
  EXPECT_EQ(items[0].name, "sizes");
  EXPECT_EQ(items[1].count_form, std::optional<Form>(Form::kCompact16_32));
  EXPECT_EQ(items[1].form, Form::kBlock);
  // This is the size of each block, not the number of items; that number is read from the data in
  // the form `count_form` gives.
  EXPECT_EQ(items[1].count, 4u);
  EXPECT_EQ(items[2].form, Form::kRecords);
  // The name `phone` becomes the type and schema of its record, 7 and 2, though that record stands
  // further down. Names therefore cannot be settled on the list's own line.
  EXPECT_EQ(items[2].record_type, std::optional<std::uint16_t>(7));
  EXPECT_EQ(items[2].record_schema, std::optional<std::uint16_t>(2));
  EXPECT_EQ(items[2].name, "phones");
  // A type given as a number needs no description: no record 9 stands in this text. Its schema
  // stays unset.
  EXPECT_EQ(items[3].record_type, std::optional<std::uint16_t>(9));
  EXPECT_FALSE(items[3].record_schema.has_value());
  EXPECT_EQ(items[3].name, "schema");
  EXPECT_EQ(items[4].form, Form::kRecords);
  // `list enum records` names no type, so only the form says that the items are records.
  EXPECT_FALSE(items[4].record_type.has_value());
  EXPECT_EQ(items[4].count_form, std::optional<Form>(Form::kEnum));
  // An item after a counted list is an ordinary one. After a plain `records`, which takes the rest
  // of the value, it would be refused.
  EXPECT_FALSE(items[5].count_form.has_value());
}

// A `?` marks a value that may be missing. From the first such item on, those that follow must be
// optional or repeated too, as the refusals below show.
TEST(SchemaTest, ReadsValuesThatMayBeNone) {
  const Schema schema = ParseSchema(
      "record 4 note {\n"
      "  string text\n"
      "  long? priority\n"
      "  block 2? tag\n"
      "  date?\n"
      "  short* rest\n"  // a repeated form may be none too
      "}\n");
  const std::vector<SchemaItem>& items = schema.records[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_FALSE(items[0].optional);
  EXPECT_TRUE(items[1].optional);
  EXPECT_EQ(items[1].form, Form::kLong);
  EXPECT_EQ(items[1].name, "priority");
  EXPECT_TRUE(items[2].optional);
  // The mark follows the size, not the word `block`: `block 2? tag` still has a count of 2 and the
  // name `tag`.
  EXPECT_EQ(items[2].form, Form::kBlock);
  EXPECT_EQ(items[2].count, 2u);
  EXPECT_FALSE(items[2].repeat);
  EXPECT_TRUE(items[3].optional);
  EXPECT_EQ(items[3].form, Form::kDate);
  EXPECT_TRUE(items[4].repeat);
}

// Each name goes to its form and back, so the two directions cannot drift apart unnoticed. A form
// added to the language needs its name in this list to be covered.
TEST(SchemaTest, EveryFormOfTheInterfaceHasItsName) {
  for (const char* name :
       {"byte",   "char",   "schar",       "short",        "ushort",   "long",  "ulong",
        "double", "enum",   "compact8_16", "compact16_32", "twip",     "point", "size",
        "rect",   "string", "date",        "time",         "datetime", "block", "records"}) {
    SCOPED_TRACE(name);
    const auto form = FormNamed(name);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(FormName(*form), name);
  }
  EXPECT_FALSE(FormNamed("float").has_value());  // no such form on the wire
}

// Each text must throw a SchemaError that carries the expected line and wording. Where two lines
// are involved, the table fixes which one is blamed.
TEST(SchemaTest, RefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    int line;
    // A fragment looked for anywhere in the message, so the words around it may change without
    // breaking the case.
    const char* says;
  };
  // Lines count from 1. A missing brace is blamed on the line that opens the record, a misplaced
  // item on its own line, and an ambiguous name on the list that uses it: 2 for `a`, though the
  // second record `a` comes later.
  const Case cases[] = {
      {"recrd 5 {\n}\n", 1, "expected: record"},
      {"record 5\n", 1, "ends with {"},
      {"record 70000 {\n}\n", 1, "0 to 65535"},
      {"record 5 schema {\n}\n", 1, "a schema is a number"},
      {"record 5 bad name {\n}\n", 1, "unexpected: name"},
      {"record 5 {\n  float x\n}\n", 2, "not a value form: float"},
      {"record 5 {\n  block x\n}\n", 2, "a block has a count"},
      {"record 5 {\n  block 0\n}\n", 2, "a block has a count"},
      {"record 5 {\n  long 7x\n}\n", 2, "not a name: 7x"},
      {"record 5 {\n  long a b\n}\n", 2, "unexpected: b"},
      {"record 5 {\n  long* a\n  byte\n}\n", 3, "nothing can follow"},
      {"record 5 {\n  records\n  byte\n}\n", 3, "nothing can follow"},
      {"record 5 {\n  records*\n}\n", 2, "already take the rest"},
      {"record 5 {\n}\nrecord 5 {\n}\n", 3, "described twice"},
      {"record 5 {\n  long\n", 1, "no closing }"},
      {"record 5 {\n  long? a\n  long b\n}\n", 3, "only such values"},
      {"record 5 {\n  long? a\n  list byte long\n}\n", 3, "only such values"},
      {"record 5 {\n  long? a\n  block 2\n}\n", 3, "only such values"},
      {"record 5 {\n  long? a\n  records\n}\n", 3, "only such values"},
      {"record 5 {\n  records?\n}\n", 2, "may always be none"},
      {"record 5 {\n  block?\n}\n", 2, "block COUNT?"},
      {"record 5 {\n  list\n}\n", 2, "the form of its count"},
      {"record 5 {\n  list double long\n}\n", 2, "the form of its count"},
      {"record 5 {\n  list twip long\n}\n", 2, "the form of its count"},
      {"record 5 {\n  list byte\n}\n", 2, "a list's items are"},
      {"record 5 {\n  list byte long*\n}\n", 2, "a list's items are"},
      {"record 5 {\n  list byte block\n}\n", 2, "a count of bytes"},
      {"record 5 {\n  list byte block 0\n}\n", 2, "a count of bytes"},
      {"record 5 {\n  list byte record\n}\n", 2, "names the type"},
      {"record 5 {\n  list byte record 70000\n}\n", 2, "names the type"},
      {"record 5 {\n  list byte record nobody\n}\n", 2, "no record is named nobody"},
      {"record 5 a {\n  list byte record a x y\n}\n", 2, "unexpected: y"},
      {"record 5 a {\n  list byte record a\n}\nrecord 6 a {\n}\n", 2,
       "more than one record is named a"},
      {"record 5 {\n  list byte records\n  long* a\n  byte\n}\n", 4, "nothing can follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSchema(c.text);
      // The checks stand in the handler, so without this a text that parses would pass unnoticed.
      // It records the failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted";
    } catch (const SchemaError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tslv::inspect
