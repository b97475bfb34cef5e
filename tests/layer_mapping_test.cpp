// Structs mapped to records with TSLV_RECORD: a tree of them written and
// read back whole, the bytes against the same writes by hand, records of
// other types stepped over, and faults that name their field.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <variant>
#include <vector>

#include <tslv/com.hpp>

#include "hex.h"
#include "layer_error_check.h"

// The mapped types live in namespaces of their own, as a program's would.
namespace book {

namespace parts {
enum class PhoneKind : std::uint8_t { home, work, mobile };
struct Phone {
  PhoneKind kind = PhoneKind::home;
  std::string number;
  bool operator==(const Phone&) const = default;
};
TSLV_RECORD(Phone, 3, kind, number);
}  // namespace parts

struct Note {
  std::u16string text;
  std::optional<std::int32_t> priority;
  bool operator==(const Note&) const = default;
};
TSLV_RECORD_SCHEMA(Note, 4, 7, text, priority);

struct Shape {
  tslv::Rect bounds;
  std::vector<tslv::Point> outline;
  bool operator==(const Shape&) const = default;
};
TSLV_RECORD(Shape, 5, bounds, outline);

struct Series {
  std::uint16_t id = 0;
  std::vector<std::int32_t> samples;
  bool operator==(const Series&) const = default;
};
TSLV_RECORD(Series, 8, id, samples);

// Every value a field can be, 21 fields in one macro.
struct Everything {
  std::uint8_t u8 = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  double f64 = 0;
  parts::PhoneKind kind = parts::PhoneKind::home;
  tslv::Compact16 c16;
  tslv::Compact32 c32;
  tslv::Twip twip;
  tslv::Point point;
  tslv::Size size;
  tslv::Rect rect;
  std::string utf8;
  std::u16string utf16;
  std::u8string u8text;
  std::chrono::sys_days date;
  std::chrono::sys_seconds date_time;
  std::chrono::seconds time{0};
  std::vector<std::uint8_t> block;
  bool operator==(const Everything&) const = default;
};
TSLV_RECORD(Everything, 1024, u8, i8, i16, u16, i32, u32, f64, kind, c16, c32, twip, point, size,
            rect, utf8, utf16, u8text, date, date_time, time, block);

struct Contact {
  std::string name;
  std::vector<parts::Phone> phones;  // a child field between values: still after them
  std::chrono::sys_days birthday;
  Note note;
  std::optional<Shape> shape;
  bool operator==(const Contact&) const = default;
};
TSLV_RECORD(Contact, 2, name, phones, birthday, note, shape);

struct Book {
  std::string title;
  Everything all;
  std::vector<Contact> contacts;
  std::vector<Series> series;
  bool operator==(const Book&) const = default;
};
TSLV_RECORD(Book, 1, title, all, contacts, series);

// Two values that may be left out; a later one without the first cannot be.
struct Tail {
  std::int32_t id = 0;
  std::optional<std::int16_t> first;
  std::optional<std::string> second;
};
TSLV_RECORD(Tail, 9, id, first, second);

// Counted lists of values and of records that lie where their count is,
// a block of fixed size, and children of two types in their order.
struct Shelf {
  tslv::List<std::uint16_t, std::int16_t> sizes;
  tslv::List<tslv::Compact16, parts::Phone> phones;
  std::array<std::uint8_t, 3> magic{};
  tslv::List<std::int8_t, std::array<std::uint8_t, 2>> pairs;
  std::vector<std::variant<parts::Phone, Note>> mixed;
  bool operator==(const Shelf&) const = default;
};
TSLV_RECORD(Shelf, 12, sizes, phones, magic, pairs, mixed);

}  // namespace book

namespace {

using namespace std::chrono_literals;
using book::Contact;
using book::Note;
using book::parts::Phone;
using book::parts::PhoneKind;
using std::chrono::sys_days;
using std::chrono::year;
using tslv::Fault;
using tslv::RecordScope;

static_assert(tslv::mapped_record<Contact> && !tslv::mapped_record<tslv::Point>);
static_assert(std::ranges::input_range<decltype(std::declval<tslv::Reader&>().records<Phone>())>);

book::Book MakeBook() {
  book::Everything all{0xAB,
                       -5,
                       -300,
                       65000,
                       -70000,
                       4000000000u,
                       -2.5,
                       PhoneKind::mobile,
                       {300},
                       {40000},
                       {1440},
                       {720, 360},
                       {100, 32768},
                       {1, 2, 3, 4},
                       "Grüße",
                       u"\xD800 lone",
                       u8"田中",
                       sys_days{year{1582} / 10 / 4},
                       sys_days{year{2026} / 12 / 22} + 16h + 30min + 5s,
                       9h + 15min,
                       {0x00, 0xFF, 0x10}};
  Contact ada{"Ada",
              {{PhoneKind::work, "555-0100"}, {PhoneKind::mobile, "555-0199"}},
              sys_days{year{1815} / 12 / 10},
              Note{u"engines", 3},
              book::Shape{{0, 0, 1440, 720}, {{1, 2}, {3, 4}, {40000, 5}}}};
  Contact bob{"Bob", {}, sys_days{year{2000} / 1 / 1}, {u"", std::nullopt}, std::nullopt};
  return {"Friends", all, {ada, bob}, {{7, {1, -2, 3}}, {8, {}}}};
}

// Written through the layer on the core and through the component: the
// same bytes, and the same tree read back either way.
TEST(LayerMappingTest, TreeRoundTrips) {
  const book::Book written = MakeBook();
  tslv::Writer core;
  core.write(written);
  core.write(written.contacts[1]);  // a mapped struct on its own at the top level
  tslv::Writer through = tslv::com::writer();
  through.write(written);
  through.write(written.contacts[1]);
  const std::vector<std::uint8_t> bytes = core.bytes();
  ASSERT_EQ(ToHex(bytes), ToHex(through.bytes()));

  tslv::Reader readers[] = {tslv::Reader(bytes), tslv::com::reader(bytes)};
  for (tslv::Reader& reader : readers) {
    std::optional<tslv::Record> top = reader.next();
    ASSERT_TRUE(top);
    EXPECT_EQ(written, top->read<book::Book>());
    std::vector<Contact> after;
    for (const Contact& contact : reader.records<Contact>()) after.push_back(contact);
    EXPECT_EQ(std::vector<Contact>{written.contacts[1]}, after);
  }
}

// The bytes of a mapped struct are those of its writes by hand.
TEST(LayerMappingTest, WritesWhatHandWritesGive) {
  struct Case {
    const char* what;
    std::function<void(tslv::Writer&)> mapped;
    std::function<void(tslv::Writer&)> by_hand;
    const char* bytes;
  };
  const Case cases[] = {
      {"values",
       [](tslv::Writer& w) {
         w.write(Phone{PhoneKind::mobile, "555"});
       },
       [](tslv::Writer& w) {
         RecordScope r = w.record(3);
         r.write_enum(2);
         r.write_utf8("555");
       },
       "40 03 05 02 35 35 35 00"},
      {"an optional value present, a schema",
       [](tslv::Writer& w) {
         w.write(Note{u"Hi", 5});
       },
       [](tslv::Writer& w) {
         RecordScope r = w.record(4, 7);
         r.write_string(u"Hi");
         r.write<std::int32_t>(5);
       },
       "60 04 00 07 07 48 69 00 00 00 00 05"},
      {"an optional value absent",
       [](tslv::Writer& w) {
         w.write(Note{u"Hi", std::nullopt});
       },
       [](tslv::Writer& w) { w.record(4, 7).write_string(u"Hi"); }, "60 04 00 07 03 48 69 00"},
      {"values, then children in field order",
       [](tslv::Writer& w) {
         w.write(
             Contact{"A", {{PhoneKind::home, "1"}}, sys_days{year{2000} / 1 / 1}, {u"N", {}}, {}});
       },
       [](tslv::Writer& w) {
         RecordScope contact = w.record(2);
         contact.write_utf8("A");
         contact.write_date(sys_days{year{2000} / 1 / 1});
         {
           RecordScope phone = contact.record(3);
           phone.write_enum(0);
           phone.write_utf8("1");
         }
         contact.record(4, 7).write_string(u"N");
       },
       "40 02 13 41 00 00 25 68 58 40 03 03 00 31 00 60 04 00 07 02 4E 00"},
      {"values to the end, nested in a scope",
       [](tslv::Writer& w) {
         RecordScope outer = w.record(50);
         outer.write(book::Series{258, {1, -1}});
       },
       [](tslv::Writer& w) {
         RecordScope outer = w.record(50);
         RecordScope series = outer.record(8);
         series.write<std::uint16_t>(258);
         const std::int32_t samples[] = {1, -1};
         series.write(std::span(samples));
       },
       "40 32 0D 40 08 0A 01 02 00 00 00 01 FF FF FF FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tslv::Writer mapped;
    c.mapped(mapped);
    tslv::Writer by_hand;
    c.by_hand(by_hand);
    EXPECT_EQ(c.bytes, ToHex(mapped.bytes()));
    EXPECT_EQ(c.bytes, ToHex(by_hand.bytes()));
  }
}

// Records of another type, or of the type in another schema, are stepped
// over: at the top level by records<T>(), and among a record's children.
TEST(LayerMappingTest, StepsOverRecordsOfOtherTypes) {
  tslv::Writer writer;
  writer.record(40).write_utf8("not a phone");
  writer.write(Phone{PhoneKind::work, "1"});
  writer.record(3, 7).write_enum(1);  // a phone's type in another schema
  {
    RecordScope contact = writer.record(2);
    contact.write_utf8("C");
    contact.write_date(sys_days{year{1990} / 5 / 6});
    contact.record(40).write<std::int32_t>(1);
    contact.write(Phone{PhoneKind::home, "2"});
    contact.record(4, 1360).write_string(u"a note's type in another schema");
    contact.write(Note{u"kept", 1});
    contact.write(Note{u"a second note: no field takes it", 2});
    contact.write(Phone{PhoneKind::mobile, "3"});
  }
  writer.write(Phone{PhoneKind::mobile, "4"});
  const std::vector<std::uint8_t> bytes = writer.bytes();

  std::vector<Phone> phones;
  tslv::Reader reader(bytes);
  for (const Phone& phone : reader.records<Phone>()) phones.push_back(phone);
  EXPECT_EQ((std::vector<Phone>{{PhoneKind::work, "1"}, {PhoneKind::mobile, "4"}}), phones);

  tslv::Reader again(bytes);
  std::vector<Contact> contacts;
  for (const Contact& contact : again.records<Contact>()) contacts.push_back(contact);
  const Contact expected{"C",
                         {{PhoneKind::home, "2"}, {PhoneKind::mobile, "3"}},
                         sys_days{year{1990} / 5 / 6},
                         {u"kept", 1},
                         std::nullopt};
  EXPECT_EQ(std::vector<Contact>{expected}, contacts);
}

// An optional value is there exactly when the record has bytes left for it.
TEST(LayerMappingTest, OptionalValuesAtTheEnd) {
  struct Case {
    const char* bytes;  // a Tail record
    std::optional<std::int16_t> first;
    std::optional<std::string> second;
  };
  const Case cases[] = {
      {"40 09 04 00 00 00 07", {}, {}},
      {"40 09 06 00 00 00 07 FF FE", -2, {}},
      {"40 09 08 00 00 00 07 FF FE 41 00", -2, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    tslv::Reader reader(Hex(c.bytes));
    const book::Tail tail = reader.next()->read<book::Tail>();
    EXPECT_EQ(7, tail.id);
    EXPECT_EQ(c.first, tail.first);
    EXPECT_EQ(c.second, tail.second);
    tslv::Writer writer;
    writer.write(tail);
    EXPECT_EQ(c.bytes, ToHex(writer.bytes()));
  }
}

// A fault inside a field is the error the read by hand gives, with the
// field named; a nested one names each field on the way down.
TEST(LayerMappingTest, ReadFaultsNameTheirField) {
  struct Case {
    const char* what;
    const char* bytes;
    std::function<void(const tslv::Record&)> read;
    std::function<void(const tslv::Record&)> by_hand;  // the same fault, read by hand
    const char* names;                                 // what the error adds to the text
  };
  const Case cases[] = {
      {"a record cut before a value", "40 02 02 41 00",
       [](const tslv::Record& r) { r.read<Contact>(); },
       [](const tslv::Record& r) {
         r.read_utf8();
         r.read_date();
       },
       " in field birthday of Contact"},
      {"a nested record cut", "40 02 0C 41 00 00 25 68 58 40 03 03 00 31 FF",
       [](const tslv::Record& r) { r.read<Contact>(); },
       [](const tslv::Record& r) {
         r.read_utf8();
         r.read_date();
         const tslv::Record phone = *r.child();
         phone.read_enum();
         phone.read_utf8();
       },
       " in field number of Phone in field phones of Contact"},
      {"a partial last value of many", "40 08 05 00 01 00 00 00",
       [](const tslv::Record& r) { r.read<book::Series>(); },
       [](const tslv::Record& r) {
         r.read<std::uint16_t>();
         std::int32_t sample = 0;
         r.read(std::span(&sample, 1));
       },
       " in field samples of Series"},
      {"ill-formed text", "40 03 03 00 C3 00", [](const tslv::Record& r) { r.read<Phone>(); },
       [](const tslv::Record& r) {
         r.read_enum();
         r.read_utf8();
       },
       " in field number of Phone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = Hex(c.bytes);
    tslv::Reader by_hand(bytes);
    std::optional<tslv::Error> expected;
    try {
      c.by_hand(*by_hand.next());
    } catch (const tslv::Error& error) {
      expected = error;
    }
    ASSERT_TRUE(expected) << "the read by hand did not fail";
    const auto read = [&] { c.read(*tslv::Reader(bytes).next()); };
    ExpectLayerError(read, expected->fault(), expected->offset(), expected->path());
    // The text the read by hand gives, the fields named before where.
    std::string text = expected->what();
    text.insert(text.find(" at offset"), c.names);
    try {
      read();
    } catch (const tslv::Error& error) {
      EXPECT_EQ(text, error.what());
    }
  }
}

// What is not a field's fault: a missing nested record, a record of another
// type read as the struct.
TEST(LayerMappingTest, RefusesRecordsThatAreNotTheStruct) {
  const std::vector<std::uint8_t> no_note = Hex("40 02 06 41 00 00 25 68 58");
  ExpectLayerError([&] { tslv::Reader(no_note).next()->read<Contact>(); }, Fault::read_past_record,
                   9, "2[0]");
  try {
    tslv::Reader(no_note).next()->read<Contact>();
  } catch (const tslv::Error& error) {
    EXPECT_NE(
        std::string::npos,
        std::string(error.what()).find("no nested record of type 4 for field note of Contact"))
        << error.what();
  }
  const std::vector<std::uint8_t> phone = Hex("40 03 03 00 31 00");
  ExpectLayerError([&] { tslv::Reader(phone).next()->read<Note>(); }, Fault::misuse, 0, "3[0]");
}

// What a write cannot carry names its field, and no record is left open.
TEST(LayerMappingTest, WriteFaultsNameTheirField) {
  struct Case {
    const char* what;
    std::function<void(tslv::Writer&)> write;
    Fault fault;
    const char* path;
    const char* names;
  };
  const Case cases[] = {
      {"text with a NUL inside",
       [](tslv::Writer& w) {
         w.write(Phone{{}, std::string("1\0", 2)});
       },
       Fault::invalid_value, "3[0]", " in field number of Phone"},
      {"a nested field",
       [](tslv::Writer& w) {
         w.write(Contact{"A", {{PhoneKind::home, "\xFF"}}, {}, {}, {}});
       },
       Fault::ill_formed_string, "2[0]/3[0]",
       " in field number of Phone in field phones of Contact"},
      {"a value after one left out",
       [](tslv::Writer& w) {
         w.write(book::Tail{1, std::nullopt, "B"});
       },
       Fault::invalid_value, "",
       "field second of Tail holds a value after field first, which holds none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tslv::Writer writer;
    ExpectLayerError([&] { c.write(writer); }, c.fault, tslv::Error::npos, c.path);
    try {
      c.write(writer);
    } catch (const tslv::Error& error) {
      EXPECT_NE(std::string::npos, std::string(error.what()).find(c.names)) << error.what();
    }
    EXPECT_EQ(0u, writer.open_records());
  }
}

// Counted lists, a block of fixed size and mixed children: the bytes of
// the same writes by hand, and the same struct back on either way.
TEST(LayerMappingTest, CountedListsBlocksAndMixedChildren) {
  const book::Shelf shelf{{1, -2},
                          {{PhoneKind::work, "1"}},
                          {0xAA, 0xBB, 0xCC},
                          {{0x01, 0x02}},
                          {Note{u"N", std::nullopt}, Phone{PhoneKind::home, "2"}}};
  tslv::Writer mapped;
  mapped.write(shelf);
  tslv::Writer by_hand;
  {
    RecordScope r = by_hand.record(12);
    r.write<std::uint16_t>(2);
    r.write<std::int16_t>(1);
    r.write<std::int16_t>(-2);
    r.write_compact16(1);
    {
      RecordScope phone = r.record(3);
      phone.write_enum(1);
      phone.write_utf8("1");
    }
    const std::uint8_t magic[] = {0xAA, 0xBB, 0xCC};
    r.write_block(magic);
    r.write<std::int8_t>(1);
    const std::uint8_t pair[] = {0x01, 0x02};
    r.write_block(pair);
    r.record(4, 7).write_string(u"N");
    RecordScope phone = r.record(3);
    phone.write_enum(0);
    phone.write_utf8("2");
  }
  const char* const bytes =
      "40 0C 20 00 02 00 01 FF FE 01 40 03 03 01 31 00 AA BB CC 01 01 02 "
      "60 04 00 07 02 4E 00 40 03 03 00 32 00";
  EXPECT_EQ(bytes, ToHex(mapped.bytes()));
  EXPECT_EQ(bytes, ToHex(by_hand.bytes()));

  const std::vector<std::uint8_t> written = mapped.bytes();
  tslv::Reader readers[] = {tslv::Reader(written), tslv::com::reader(written)};
  for (tslv::Reader& reader : readers) {
    EXPECT_EQ(shelf, reader.next()->try_read<book::Shelf>());
  }
}

// What the data says of a list that it cannot hold, and records no field
// takes where the reader refuses them; each refused, never a wrong struct.
TEST(LayerMappingTest, RefusesListsAndRecordsThatDoNotFit) {
  struct Case {
    const char* what;
    const char* bytes;
    Fault fault;
    std::uint64_t offset;
    const char* path;
    tslv::Unmapped unmapped = tslv::Unmapped::skip;
  };
  const Case cases[] = {
      {"a negative count", "40 0C 08 00 00 00 AA BB CC FF 00", Fault::invalid_value, 9, "12[0]"},
      {"fewer records than the count", "40 0C 03 00 00 02", Fault::read_past_record, 6, "12[0]"},
      {"a record of another type in a list", "40 0C 06 00 00 01 40 09 00", Fault::invalid_value, 6,
       "12[0]/9[0]"},
      {"a child no field takes, refused", "40 0C 0A 00 00 00 AA BB CC 00 40 09 00",
       Fault::invalid_value, 10, "12[0]/9[0]", tslv::Unmapped::refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = Hex(c.bytes);
    for (bool through : {false, true}) {
      tslv::Reader reader = through ? tslv::com::reader(bytes) : tslv::Reader(bytes);
      const tslv::Record record = *reader.next();
      ExpectLayerError([&] { record.read<book::Shelf>(c.unmapped); }, c.fault, c.offset, c.path);
      if (c.unmapped == tslv::Unmapped::skip) {
        EXPECT_FALSE(tslv::Reader(bytes).next()->try_read<book::Shelf>());
      }
    }
  }
  // Stepped over unless refused.
  const std::vector<std::uint8_t> child = Hex("40 0C 0A 00 00 00 AA BB CC 00 40 09 00");
  EXPECT_EQ((std::array<std::uint8_t, 3>{0xAA, 0xBB, 0xCC}),
            tslv::Reader(child).next()->read<book::Shelf>().magic);

  // At the top level: records<T>() refusing others.
  tslv::Writer writer;
  writer.write(Phone{PhoneKind::home, "1"});
  writer.record(40).write_utf8("not a phone");
  tslv::Reader reader(writer.bytes());
  std::vector<Phone> phones;
  ExpectLayerError(
      [&] {
        for (const Phone& phone : reader.records<Phone>(tslv::Unmapped::refuse)) {
          phones.push_back(phone);
        }
      },
      Fault::invalid_value, 6, "40[1]");
  EXPECT_EQ(1u, phones.size());
}

// A list longer than its count can say is refused before the record begins.
TEST(LayerMappingTest, RefusesAListItsCountCannotCarry) {
  book::Shelf shelf;
  shelf.pairs.resize(128);  // an std::int8_t count carries 127
  tslv::Writer writer;
  ExpectLayerError([&] { writer.write(shelf); }, Fault::invalid_value, tslv::Error::npos, "");
  EXPECT_EQ(0u, writer.bytes().size());
}

}  // namespace
