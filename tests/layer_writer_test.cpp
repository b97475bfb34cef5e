// The C++ layer's writer: the bytes each typed write puts on the wire,
// records as scopes, writers into streams and files, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/com.hpp>

#include "hex.h"
#include "layer_error_check.h"
#include "test_stream.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using tslv::Fault;
using tslv::RecordScope;

// The value bytes one record of type 1 gets from `write`.
std::string ValueBytes(const std::function<void(RecordScope&)>& write) {
  // A writer made without a file or stream gathers its output in memory, which is what lets
  // bytes() hand it back below.
  tslv::Writer writer;
  {
    // The inner block ends the record before bytes() is called; with a record still open, bytes()
    // is refused as misuse.
    RecordScope record = writer.record(1);
    write(record);
  }
  const std::vector<std::uint8_t> bytes = writer.bytes();
  // The header's length has to be worked out because it varies with the value's. An empty value
  // leaves a header of two bytes. Otherwise top bits 01 in the first byte mean three bytes, and
  // anything else is taken as four. For uint8 0xAB the output is 40 01 01 AB, so three bytes are
  // dropped and "AB" remains.
  const std::size_t header = bytes.size() > 2 ? (bytes[0] >> 6 == 1 ? 3 : 4) : 2;
  return ToHex(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(header), bytes.end()));
}

// Adding seconds to a day gives a time point that may lie before 1970, as the 1899 row needs.
std::chrono::sys_seconds At(std::chrono::year_month_day day, std::chrono::seconds time) {
  return std::chrono::sys_days{day} + time;
}

// Runs each typed write in a writer of its own through ValueBytes and compares the value alone, so
// no row depends on another or on the header.
TEST(LayerWriterTest, WritesEveryValueForm) {
  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  // One row: a label for failure messages, the write to make, and the value bytes expected as
  // spaced hex.
  struct Case {
    const char* what;
    std::function<void(RecordScope&)> write;
    const char* bytes;
  };
  // Numbers go out high byte first, and text ends in a 00 byte. Compact forms set the top bit when
  // they take the longer form: 300 is 01 2C and becomes 81 2C, while 127 stays one byte. Dates are
  // day numbers: 4 and 15 October 1582 are 11 days apart to chrono but get neighbouring numbers,
  // so the earlier date is read as a Julian one. Times are seconds since midnight: 13:45:30 is
  // 49530, or C1 7A.
  const Case cases[] = {
      {"uint8", [](RecordScope& r) { r.write(std::uint8_t{0xAB}); }, "AB"},
      {"int8", [](RecordScope& r) { r.write(std::int8_t{-5}); }, "FB"},
      {"int16", [](RecordScope& r) { r.write(std::int16_t{-300}); }, "FE D4"},
      {"uint16", [](RecordScope& r) { r.write(std::uint16_t{65000}); }, "FD E8"},
      {"int32", [](RecordScope& r) { r.write(-70000); }, "FF FE EE 90"},
      {"uint32", [](RecordScope& r) { r.write(4000000000u); }, "EE 6B 28 00"},
      {"double", [](RecordScope& r) { r.write(1.0); }, "3F F0 00 00 00 00 00 00"},
      {"compact16", [](RecordScope& r) { r.write_compact16(300); }, "81 2C"},
      {"compact16 small", [](RecordScope& r) { r.write_compact16(127); }, "7F"},
      {"compact32", [](RecordScope& r) { r.write_compact32(32768); }, "80 00 80 00"},
      {"compact32 small", [](RecordScope& r) { r.write_compact32(32767); }, "7F FF"},
      {"enum", [](RecordScope& r) { r.write_enum(7); }, "07"},
      {"twip", [](RecordScope& r) { r.write_twip(1440); }, "05 A0"},
      {"point",
       [](RecordScope& r) {
         // Each coordinate is written by itself in the compact 16/32 form, so values up to 32767
         // take two bytes: 720 is 02 D0 and 360 is 01 68.
         r.write_point({720, 360});
       },
       "02 D0 01 68"},
      {"size",
       [](RecordScope& r) {
         // Width comes before height on the wire: 11906 is 2E 82 and 16838 is 41 C6.
         r.write_size({11906, 16838});
       },
       "2E 82 41 C6"},
      {"rect", [](RecordScope& r) { r.write_rect({.left = 3, .top = 1, .right = 4, .bottom = 2}); },
       "00 03 00 01 00 04 00 02"},
      {"text", [](RecordScope& r) { r.write_string(u"Hi"); }, "48 69 00"},
      {"empty text", [](RecordScope& r) { r.write_string(u""); }, "00"},
      {"emoji", [](RecordScope& r) { r.write_string(u"\U0001F600"); }, "F0 9F 98 80 00"},
      {"lone surrogate", [](RecordScope& r) { r.write_string(u"\xD800"sv); }, "ED A0 80 00"},
      {"utf8", [](RecordScope& r) { r.write_utf8("\xC3\xA9!"); }, "C3 A9 21 00"},
      {"empty utf8", [](RecordScope& r) { r.write_utf8(""); }, "00"},
      {"date", [](RecordScope& r) { r.write_date(year{2000} / 1 / 1); }, "00 25 68 58"},
      {"Gregorian start", [](RecordScope& r) { r.write_date(year{1582} / 10 / 15); },
       "00 23 15 18"},
      {"Julian end", [](RecordScope& r) { r.write_date(year{1582} / 10 / 4); }, "00 23 15 17"},
      {"time", [](RecordScope& r) { r.write_time(13h + 45min + 30s); }, "00 00 C1 7A"},
      {"date-time", [](RecordScope& r) { r.write_date_time(At(year{2000} / 1 / 1, 49530s)); },
       "00 25 68 58 00 00 C1 7A"},
      {"date-time before 1900",
       [](RecordScope& r) { r.write_date_time(At(year{1899} / 12 / 29, 6h)); },
       "00 24 D9 A9 00 00 54 60"},
      {"block", [](RecordScope& r) { r.write_block(Hex("01 02 03")); }, "01 02 03"},
      {"empty block", [](RecordScope& r) { r.write_block({}); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.bytes, ValueBytes(c.write));
  }
}

// Destructors end the records here; no close() is called. A length byte in the expected output can
// be right only if the inner record was ended before the outer one.
TEST(LayerWriterTest, RecordsAreScopesAndNestByScope) {
  tslv::Writer writer;
  {
    auto outer = writer.record(1);
    outer.write(std::uint8_t{1});
    {
      auto inner = outer.record(2);
      inner.write(std::uint8_t{2});
    }
    // The outer scope takes values again because the inner one has just been destroyed; while it
    // lived, this write would be refused.
    outer.write(std::uint8_t{3});
  }
  { auto typed = writer.record(5, 7); }
  { auto big = writer.record(1024); }
  // The outer length 06 covers 01, the nested record 40 02 01 02, and 03. The record with schema 7
  // is empty and carries the schema in its header as 20 05 00 07. Type 1024 needs a header of four
  // bytes.
  EXPECT_EQ("40 01 06 01 40 02 01 02 03 20 05 00 07 04 00 04 00", ToHex(writer.bytes()));
}

// Values given to the writer itself follow the innermost open record: 2 lands in record 2, and
// once that is closed, 3 lands in record 1. The outer length is therefore 05, four bytes of nested
// record and one of its own.
TEST(LayerWriterTest, TheWritersOwnWritesGoToTheInnermostRecord) {
  tslv::Writer writer;
  auto outer = writer.record(1);
  auto inner = writer.record(2);  // nested: it is opened inside the open record
  writer.write(std::uint8_t{2});
  inner.close();
  writer.write(std::uint8_t{3});
  outer.close();
  EXPECT_EQ("40 01 05 40 02 01 02 03", ToHex(writer.bytes()));
}

TEST(LayerWriterTest, ClosingARecordClosesTheRecordsOpenInsideIt) {
  tslv::Writer writer;
  auto outer = writer.record(1);
  auto inner = outer.record(2);
  inner.write(std::uint8_t{2});
  // Closing the outer record first must end the inner one too, since the outer length, 04 here,
  // counts the whole nested record.
  outer.close();
  EXPECT_FALSE(inner.is_open());
  EXPECT_EQ(0u, writer.open_records());
  EXPECT_EQ("40 01 04 40 02 01 02", ToHex(writer.bytes()));
  // A scope whose record was ended by its parent refuses values as misuse. No record is open by
  // then, so the path is empty.
  ExpectLayerError([&] { inner.write(std::uint8_t{9}); }, Fault::misuse, tslv::Error::npos, "");
}

TEST(LayerWriterTest, AScopeLeftByAnExceptionStillEndsItsRecord) {
  tslv::Writer writer;
  try {
    auto record = writer.record(5);
    record.write(std::uint8_t{1});
    // Unwinding destroys the scope, which must end the record, or bytes() below would be refused
    // for an open record.
    throw std::runtime_error("the host gives up");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ("40 05 01 01", ToHex(writer.bytes()));
}

TEST(LayerWriterTest, AMovedScopeIsTheRecordsOnlyOwner) {
  tslv::Writer writer;
  auto first = writer.record(5);
  RecordScope moved = std::move(first);
  moved.write(std::uint8_t{1});
  // A moved-from scope refuses the write although record 5 is still open, and the empty path shows
  // that the error is not tied to that record.
  ExpectLayerError([&] { first.write(std::uint8_t{2}); }, Fault::misuse, tslv::Error::npos, "");
  moved.close();
  EXPECT_EQ("40 05 01 01", ToHex(writer.bytes()));
}

// What the interfaces take without complaint but cannot mean. Each case
// runs in a writer with record 5 open, which the case may close; what it
// refuses leaves no trace in the bytes.
TEST(LayerWriterTest, RefusesWhatTheInterfacesWouldTakeSilently) {
  // The path names the records open when the error arises, from the outermost in: "5[0]/6[0]" is a
  // record 6 inside record 5.
  struct Case {
    const char* what;
    std::function<void(tslv::Writer&, RecordScope&)> misuse;
    Fault fault;
    const char* path;
  };
  const Case cases[] = {
      {"a value outside any record",
       [](tslv::Writer& w, RecordScope& r) {
         // With record 5 closed nothing is open, so the writer has nowhere to put the value and
         // the error's path is empty.
         r.close();
         w.write(1);
       },
       Fault::misuse, ""},
      {"a value for a record that has ended",
       [](tslv::Writer&, RecordScope& r) {
         r.close();
         r.write(1);
       },
       Fault::misuse, ""},
      {"a value for a record with a record open inside it",
       [](tslv::Writer&, RecordScope& r) {
         // The scope must have a name: a temporary would end at once, and the write to the outer
         // record would then be allowed.
         auto inner = r.record(6);
         r.write(1);
       },
       Fault::misuse, "5[0]/6[0]"},
      {"a record inside one with a record open inside it",
       [](tslv::Writer&, RecordScope& r) {
         // Record 7 is asked of the outer scope, not of the writer, which would have nested it
         // inside record 6 without complaint.
         auto inner = r.record(6);
         auto wrong = r.record(7);
       },
       Fault::misuse, "5[0]/6[0]"},
      {"bytes() while a record is open",
       [](tslv::Writer& w, RecordScope& r) {
         auto inner = r.record(6);
         w.bytes();
       },
       Fault::misuse, "5[0]/6[0]"},
      {"close() while a record is open", [](tslv::Writer& w, RecordScope&) { w.close(); },
       Fault::misuse, "5[0]"},
      {"text with a NUL inside", [](tslv::Writer&, RecordScope& r) { r.write_string(u"a\0b"sv); },
       Fault::invalid_value, "5[0]"},
      {"UTF-8 with a NUL inside", [](tslv::Writer&, RecordScope& r) { r.write_utf8("a\0b"sv); },
       Fault::invalid_value, "5[0]"},
      {"ill-formed UTF-8", [](tslv::Writer&, RecordScope& r) { r.write_utf8("\xC3\x28"); },
       Fault::ill_formed_string, "5[0]"},
      {"a surrogate in UTF-8", [](tslv::Writer&, RecordScope& r) { r.write_utf8("\xED\xA0\x80"); },
       Fault::ill_formed_string, "5[0]"},
      {"an overlong form", [](tslv::Writer&, RecordScope& r) { r.write_utf8("\xC0\xAF"); },
       Fault::ill_formed_string, "5[0]"},
      {"compact16 above 32767", [](tslv::Writer&, RecordScope& r) { r.write_compact16(32768); },
       Fault::invalid_value, "5[0]"},
      {"a negative enumeration value", [](tslv::Writer&, RecordScope& r) { r.write_enum(-1); },
       Fault::invalid_value, "5[0]"},
      {"compact32 above 2^31 - 1",
       [](tslv::Writer&, RecordScope& r) { r.write_compact32(0x80000000u); }, Fault::invalid_value,
       "5[0]"},
      {"a negative twip", [](tslv::Writer&, RecordScope& r) { r.write_twip(-1); },
       Fault::invalid_value, "5[0]"},
      {"a negative edge",
       [](tslv::Writer&, RecordScope& r) {
         // The fields are left, top, right and bottom in that order, so the bad edge is the
         // bottom, the last one written. None of the three good edges before it may stay in the
         // record.
         r.write_rect({0, 0, 0, -1});
       },
       Fault::invalid_value, "5[0]"},
      {"a time of day of 24 hours", [](tslv::Writer&, RecordScope& r) { r.write_time(24h); },
       Fault::invalid_value, "5[0]"},
      {"a date whose day number passes 32 bits",
       [](tslv::Writer&, RecordScope& r) {
         // 2^40 days cannot fit the 32-bit day number on the wire and must be refused, not cut
         // down to its low bits.
         r.write_date(std::chrono::sys_days{std::chrono::days{std::int64_t{1} << 40}});
       },
       Fault::invalid_value, "5[0]"},
      {"the last moment there is",
       [](tslv::Writer&, RecordScope& r) {
         r.write_date_time(std::chrono::sys_seconds{std::chrono::seconds::max()});
       },
       Fault::invalid_value, "5[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tslv::Writer writer;
    {
      RecordScope record = writer.record(5);
      // The check runs while record 5's scope still lives. Scopes opened inside the case are
      // destroyed as the exception leaves the lambda, so they end before record 5 does.
      ExpectLayerError([&] { c.misuse(writer, record); }, c.fault, tslv::Error::npos, c.path);
    }
    // What stays is record 5 and whatever was opened in it, all empty.
    const std::string bytes = ToHex(writer.bytes());
    // Two outcomes are accepted because some cases open record 6 before the refused call. Record 7
    // and the refused values must not appear in either.
    EXPECT_TRUE(bytes == "00 05" || bytes == "40 05 02 00 06") << bytes;
  }
}

TEST(LayerWriterTest, AClosedWriterTakesNoMoreRecords) {
  tslv::Writer writer;
  { auto record = writer.record(5); }
  writer.close();
  ExpectLayerError([&] { auto again = writer.record(6); }, Fault::misuse, tslv::Error::npos, "");
}

TEST(LayerWriterTest, WritesIntoAHostStreamFromWhereItStands) {
  TestStream stream(Hex("FF FF"));
  // Starting past the two FF bytes shows that the writer neither rewinds the stream nor overwrites
  // what is there.
  stream.position_ = 2;
  {
    // The block destroys the writer before the reference count is checked at the end of the test.
    tslv::Writer writer = tslv::com::writer(&stream);
    {
      auto record = writer.record(5);
      record.write(std::uint8_t{0x41});
    }
    // Each top-level record is in the stream as soon as it ends.
    EXPECT_EQ("FF FF 40 05 01 41", ToHex(stream.bytes_));
    // The records have gone to the stream, so bytes() is misuse for this writer even with no
    // record open.
    ExpectLayerError([&] { writer.bytes(); }, Fault::misuse, tslv::Error::npos, "");
    { auto record = writer.record(300); }
    writer.close();
  }
  EXPECT_EQ("FF FF 40 05 01 41 01 2C", ToHex(stream.bytes_));
  EXPECT_EQ(0, stream.refs());
}

TEST(LayerWriterTest, AFailingStreamIsAnErrorWithItsCode) {
  TestStream stream;
  // The failure is set before anything is written, yet the value write below succeeds: a record
  // reaches the stream when it ends.
  stream.write_failure = STG_E_MEDIUMFULL;
  tslv::Writer writer = tslv::com::writer(&stream);
  auto record = writer.record(5);
  record.write(std::uint8_t{1});
  try {
    // An explicit close() lets the error reach the caller; a scope's destructor is no place to
    // throw from.
    record.close();
    ADD_FAILURE() << "the record ended into a failing stream";
  } catch (const tslv::Error& error) {
    EXPECT_EQ(Fault::failure, error.fault());
    EXPECT_EQ(STG_E_MEDIUMFULL, error.code());
    EXPECT_EQ("5[0]", error.path());
    EXPECT_STREQ("STG_E_MEDIUMFULL", error.name());
  }
  EXPECT_TRUE(record.is_open());  // the component keeps a record it could not write
}

TEST(LayerWriterTest, WritesAFileThatReadsBack) {
  // The random number in the name keeps runs that share the temporary directory from using the
  // same file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("layer_writer_" + std::to_string(std::random_device{}()) + ".tslv");
  {
    tslv::Writer writer = tslv::Writer::to_file(path);
    {
      auto record = writer.record(5);
      record.write_utf8("in a file");
      auto nested = record.record(6);
      nested.write(-1);
    }
    writer.close();
  }
  // The outer header takes 3 bytes, the nine letters with their closing 00 take 10, the nested
  // header 3 and the 32-bit number 4, which makes 20.
  EXPECT_EQ(20u, std::filesystem::file_size(path));
  {
    // The reader has its own block so that it is gone before the file is removed.
    tslv::Reader reader = tslv::Reader::from_file(path);
    const tslv::Record record = *reader.next();
    EXPECT_EQ("in a file", record.read_utf8());
    EXPECT_EQ(-1, record.child()->read<std::int32_t>());
  }
  std::filesystem::remove(path);
}

}  // namespace
