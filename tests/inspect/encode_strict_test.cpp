// `tslv encode` as a user runs it on JSON it must take exactly or refuse:
// the exit status, the line, column, path and what was expected, and the
// bytes written, which are those of the records before the one at fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

namespace fs = std::filesystem;

// Runs the encoder as a separate process and judges it by its exit status, error text and written
// bytes. The fixture's Encode saves the JSON in a directory of its own, runs the tool through the
// shell with both output streams sent to files, and reads those files back into an Outcome. Two
// tests drive it from tables, one of documents to be accepted with exact bytes, one of documents
// to be refused with message fragments and the bytes that precede the fault. A third covers schema
// files and named output files.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary destroyed at the end of the statement, so the text is flushed and the
// file closed before a caller starts the tool on it. An existing file is truncated first.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// What one run of the tool left behind. The status stays -1 unless the shell exited normally, a
// value none of the tests expects.
struct Outcome {
  int status = -1;
  std::string err;
  std::string bytes;  // as hex
};

// Gives each test a scratch directory of its own. The refusal test counts the entries in it, so a
// further file written by Encode would change the number expected there.
class EncodeStrictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("tslv-encode-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended before TearDown may have left a directory of
    // this very name; its files would upset the tests for absence.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The tool on `json`; `arguments` go after `encode`.
  Outcome Encode(const std::string& json, const std::string& arguments = "") {
    Write(dir_ / "in.json", json);
    // The paths set here are in single quotes, so they must contain none themselves. `arguments`
    // goes in unquoted, so that it can hold several words; callers quote the paths they pass in
    // it.
    const std::string command = std::string("'") + TSLV_TOOL_PATH + "' encode " + arguments + " '" +
                                (dir_ / "in.json").string() + "' >'" + (dir_ / "out.bin").string() +
                                "' 2>'" + (dir_ / "err.txt").string() + "'";
    // Blocks until the shell has finished, so both output files are complete when they are read
    // below.
    const int raw = std::system(command.c_str());
    Outcome run;
    // The raw value is a wait status, not an exit code: an exit with 1 is commonly 256 here, and
    // WEXITSTATUS brings it back to 1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = Read(dir_ / "err.txt");
    // Kept in a named local because the span below only points into it; the buffer has to live
    // until Hex has returned.
    const std::string bytes = Read(dir_ / "out.bin");
    run.bytes = Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return run;
  }

  fs::path dir_;
};

// Records of type 5 holding the values given, in the text of a dump.
std::string Values(const std::string& values) {
  // The text before `values` is 36 characters on one line, of which the first 13 open the document
  // and its array of records. The refusal test relies on that 13 when it cuts the opening off.
  return R"({"records": [{"type": 5, "values": [)" + values + "]}]}";
}

// The expected bytes pin down differences that are easy to lose. A terminated text writes one zero
// byte for both empty and null, while a counted text tells them apart: count 1 for empty, its
// terminator included, count 0 for null, and 3 for "Hi". Compact forms write 0 in the narrow width
// and the upper end in the wide one with the top bit set, so 32767 (7F FF) becomes FF FF.
TEST_F(EncodeStrictTest, TakesEveryValueAsItReads) {
  struct Case {
    const char* what;
    std::string json;
    const char* hex;
  };
  // Third byte of each result is the length of the values after it: 05 for the three terminated
  // texts, 1 + 1 + 3. Days are four bytes: 1582-10-04 is 2299159 (23 15 17) and 1582-10-15 is
  // 2299160 (23 15 18), adjacent although ten dates lie between them. Times are seconds since
  // midnight, so 13:45:30 is 49530 (C1 7A). In the last case the document says length 9 but the
  // output has 01, which shows that the length is computed, not copied.
  const Case cases[] = {
      // The empty text is the form's empty text; no text is the form's none.
      {"terminated texts", Values(R"({"form": "string", "value": ""},
                                     {"form": "string", "value": null},
                                     {"form": "string", "value": "Hi"})"),
       "40 05 05 00 00 48 69 00"},
      {"counted texts",
       R"({"records": [{"type": 5, "string_length": true, "values": [
            {"form": "string", "value": ""}, {"form": "string", "value": null},
            {"form": "string", "value": "Hi"}]}]})",
       "50 05 10 00 00 00 01 00 00 00 00 00 00 00 00 03 48 69 00"},
      // Julian day numbers less one: the Julian calendar before the reform.
      {"days before the system's dates", Values(R"({"form": "date", "value": "0099-12-31"},
                                                  {"form": "datetime", "value": "0001-01-01T00:00:00"})"),
       "40 05 0C 00 1A D1 8D 00 1A 44 4F 00 00 00 00"},
      {"the two sides of the reform", Values(R"({"form": "date", "value": "1582-10-04"},
                                               {"form": "date", "value": "1582-10-15"})"),
       "40 05 08 00 23 15 17 00 23 15 18"},
      {"a day no system date holds", Values(R"({"form": "date", "value": "10000-03-01"})"),
       "40 05 04 00 51 FE 68"},
      // As a dump gives days no DATE holds: by number, the date beside it.
      {"days by their numbers", Values(R"({"form": "date", "value": {"day": -1}},
                                         {"form": "date", "value": {"day": 5373484, "date": "+10000-01-01"}},
                                         {"form": "datetime", "value": {"day": 1721422, "time": "13:45:30"}})"),
       "40 05 10 FF FF FF FF 00 51 FE 2C 00 1A 44 4E 00 00 C1 7A"},
      {"a counted list", Values(R"({"form": "list", "count_form": "ushort", "count": 2, "values": [
                                     {"form": "long", "value": 1}, {"form": "long", "value": 2}]})"),
       "40 05 0A 00 02 00 00 00 01 00 00 00 02"},
      {"the time's last second", Values(R"({"form": "time", "value": "23:59:59"})"),
       "40 05 04 00 01 51 7F"},
      {"the ends of the compact forms", Values(R"({"form": "enum", "value": 32767},
                                                 {"form": "enum", "value": 0},
                                                 {"form": "compact8_16", "value": 32767},
                                                 {"form": "compact16_32", "value": 2147483647},
                                                 {"form": "twip", "value": 0},
                                                 {"form": "point", "value": {"x": 2147483647, "y": 0}})"),
       "40 05 11 FF FF 00 FF FF FF FF FF FF 00 00 FF FF FF FF 00 00"},
      {"a whole number a double holds", Values(R"({"form": "double", "value": 9007199254740992})"),
       "40 05 08 43 40 00 00 00 00 00 00"},
      {"the keys that only describe",
       R"({"records": [{"offset": 0, "header": "40 05 01", "type": 5, "schema": 1360, "length": 9,
            "name": "note", "problem": "", "values": [
            {"offset": 3, "form": "byte", "name": "b", "value": 65}]}]})",
       "40 05 01 41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Encode(c.json);
    // Streams the tool's own message into a failure, since the status alone would not tell what it
    // objected to.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.bytes, c.hex);
  }
}

// Each document is run three times: to standard output, where the records before the fault must
// still appear, then onto an existing file and onto a new name, where nothing may change or
// appear.
TEST_F(EncodeStrictTest, RefusesWhatItCannotWriteAsItIs) {
  struct Case {
    std::string json;
    std::vector<const char*> says;  // each in the message
    const char* hex;                // what was written before the fault
  };
  const std::string first = R"({"records": [{"type": 1},
  )";
  const Case cases[] = {
      // Keys no dump writes.
      {R"({"records": [{"type": 5, "valuez": []}]})",
       {"line 1, column 36", "records[0]", "unknown key \"valuez\"", "values"},
       ""},
      {first + R"({"type": 5, "values": [{"form": "long", "value": 1, "vlaue": 2}]}]})",
       {"line 2, column 64", "records[1].values[0]", "unknown key \"vlaue\""},
       "00 01"},
      {Values(R"({"form": "point", "value": {"x": 1, "y": 2, "z": 3}})"),
       {"records[0].values[0]", "unknown member \"z\""},
       ""},
      {Values(R"({"form": "long", "value": 1, "records": []})"),
       {"records[0].values[0]", "unknown key \"records\""},
       ""},
      {R"({"records": [], "version": 1})", {"line 1, column 25", "unknown key \"version\""}, ""},
      {R"({"records": [{"type": 5, "type": 6}]})", {"records[0]", "\"type\" is given twice"}, ""},
      // Values of the wrong kind.
      {R"({"records": [{"type": "5"}]})",
       {"line 1, column 25", "records[0]", "\"type\" is a number"},
       ""},
      {Values(R"({"form": "long", "value": "x"})"),
       {"records[0].values[0]", "not a whole number"},
       ""},
      {Values(R"({"form": "long", "value": 1.5})"), {"not a whole number"}, ""},
      {Values(R"({"form": "string", "value": 5})"), {"not text or null"}, ""},
      {Values(R"({"form": "date", "value": 20000101})"), {"a date or time is text"}, ""},
      {R"({"records": [{"type": 5, "string_length": 1}]})",
       {"\"string_length\" is true or false"},
       ""},
      {R"({"records": [{"type": 5, "values": {}}]})", {"\"values\" is an array"}, ""},
      {R"({"records": [{"type": 5, "name": 7}]})", {"\"name\" is text"}, ""},
      {R"({"records": {}})", {"the document is no dump"}, ""},
      // Numbers beyond what their form carries, not just the interface's
      // parameter.
      {first + Values(R"({"form": "enum", "value": 65541})").substr(13),
       {"line 2, column 56", "records[1].values[0]", "not a whole number from 0 to 32767: 65541"},
       "00 01"},
      {Values(R"({"form": "enum", "value": -1})"), {"from 0 to 32767: -1"}, ""},
      {Values(R"({"form": "enum", "value": 32768})"), {"from 0 to 32767: 32768"}, ""},
      {Values(R"({"form": "compact8_16", "value": -1})"), {"from 0 to 32767: -1"}, ""},
      {Values(R"({"form": "compact8_16", "value": 32768})"), {"from 0 to 32767: 32768"}, ""},
      {Values(R"({"form": "compact16_32", "value": -1})"), {"from 0 to 2147483647: -1"}, ""},
      {Values(R"({"form": "compact16_32", "value": 2147483648})"),
       {"from 0 to 2147483647: 2147483648"},
       ""},
      {Values(R"({"form": "twip", "value": -1})"), {"from 0 to 2147483647: -1"}, ""},
      {Values(R"({"form": "point", "value": {"x": -1, "y": 0}})"),
       {"from 0 to 2147483647: -1"},
       ""},
      {Values(R"({"form": "size", "value": {"cx": 0, "cy": 2147483648}})"),
       {"from 0 to 2147483647: 2147483648"},
       ""},
      {Values(R"({"form": "rect", "value": {"left": 0, "top": 0, "right": 0, "bottom": -5}})"),
       {"from 0 to 2147483647: -5"},
       ""},
      {Values(R"({"form": "byte", "value": 256})"), {"from 0 to 255: 256"}, ""},
      {Values(R"({"form": "double", "value": 9007199254740993})"),
       {"no double holds exactly: 9007199254740993"},
       ""},
      // A text a reader would cut; days that are not, or are another.
      {Values(R"({"form": "string", "value": "a\u0000b"})"), {"records[0].values[0]", "NUL"}, ""},
      {Values(R"({"form": "date", "value": "2023-02-29"})"), {"no such day", "2023-02-29"}, ""},
      {Values(R"({"form": "date", "value": "1582-10-10"})"), {"no such day", "1582-10-10"}, ""},
      {Values(R"({"form": "date", "value": "0000-06-01"})"), {"no such day", "0000-06-01"}, ""},
      {Values(R"({"form": "date", "value": "99999999-01-01"})"), {"beyond the day numbers"}, ""},
      {Values(R"({"form": "datetime", "value": "2000-01-01T24:00:00"})"),
       {"not a date or time"},
       ""},
      {Values(R"({"form": "date", "value": {"day": 5373484, "date": "+10000-01-02"}})"),
       {"not the date of day 5373484"},
       ""},
      {Values(R"({"form": "date", "value": {"day": 1, "time": "13:45:30"}})"),
       {"unknown member \"time\""},
       ""},
      {Values(R"({"form": "datetime", "value": {"day": 1}})"), {"\"time\" is missing"}, ""},
      {Values(R"({"form": "date", "value": {"date": "0001-01-01"}})"), {"\"day\" is missing"}, ""},
      {Values(R"({"form": "list", "count_form": "string", "count": 1, "values": []})"),
       {"a list's count is a whole number"},
       ""},
      {Values(R"({"form": "list", "count_form": "byte", "count": 256, "values": []})"),
       {"from 0 to 255: 256"},
       ""},
      {Values(R"({"form": "list", "count_form": "byte", "count": 0, "values": [], "records": []})"),
       {"\"values\" or \"records\", one of them"},
       ""},
      {Values(R"({"form": "date", "value": {"day": 2147483648}})"),
       {"from -2147483648 to 2147483647"},
       ""},
      // Keys that must be there.
      {R"({"records": [{"schema": 7, "bytes": "00"}]})", {"records[0]", "\"type\" is missing"}, ""},
      {R"({"records": [{"offset": 0}]})", {"records[0]", "\"bytes\" is missing"}, ""},
      {Values(R"({"form": "long"})"), {"records[0].values[0]", "\"value\" is missing"}, ""},
      {Values(R"({"form": "point", "value": {"x": 1}})"), {"the member \"y\" is missing"}, ""},
      {Values(R"({"form": "records"})"), {"\"records\" is missing"}, ""},
      {Values(R"({"form": "block"})"), {"\"bytes\" is missing"}, ""},
      {R"({})", {"needs \"records\""}, ""},
      // A document cut short: the records before it stand.
      {first + R"({"type": 5, "values": [)",
       {"line 2, column 25", "records[1]", "not JSON"},
       "00 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Outcome run = Encode(c.json);
    EXPECT_EQ(run.status, 1);
    // Fragments are looked for separately, so their order and the wording between them are free to
    // change.
    for (const char* part : c.says) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    // Empty when the fault is in the first record: no part of a faulty record may reach the
    // output, not even its header.
    EXPECT_EQ(run.bytes, c.hex);
    // Into a file: nothing at all, and a file there before stays as it was.
    Write(dir_ / "there.tslv", "before");
    // Written anew on every pass, so damage done by one case cannot carry over into the next.
    EXPECT_EQ(Encode(c.json, "-o '" + (dir_ / "there.tslv").string() + "'").status, 1);
    EXPECT_EQ(Read(dir_ / "there.tslv"), "before");
    EXPECT_EQ(Encode(c.json, "-o '" + (dir_ / "new.tslv").string() + "'").status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "new.tslv"));
    // The four are in.json, out.bin, err.txt and there.tslv. The shell creates out.bin even when
    // -o sends the result elsewhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4)
        << "a temporary file left behind";
  }
}

// An unreadable schema exits with 2, which separates a wrong command line from a faulty document,
// where the status is 1.
TEST_F(EncodeStrictTest, ASchemaThatCannotBeReadIsBadUsage) {
  // The value names no form, so it can only be encoded once a schema supplies one; the good schema
  // below makes it a byte.
  const std::string json = R"({"records": [{"type": 5, "values": [{"value": 1}]}]})";
  // A folder can exist under the name and still not be readable as a schema, hence a message of
  // its own, apart from that for a missing file.
  fs::create_directories(dir_ / "folder.schema");
  const Outcome folder = Encode(json, "--schema '" + (dir_ / "folder.schema").string() + "'");
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
  const Outcome missing = Encode(json, "--schema '" + (dir_ / "missing.schema").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the schema"), std::string::npos) << missing.err;
  Write(dir_ / "good.schema", "record 5 {\n  byte\n}\n");
  const Outcome good = Encode(json, "--schema '" + (dir_ / "good.schema").string() + "'");
  EXPECT_EQ(good.status, 0) << good.err;
  // Type 5, one byte of values, and the value 1 in the width the schema gave it.
  EXPECT_EQ(good.bytes, "40 05 01 01");
  // The output goes beside its name and takes it at the end.
  const Outcome into = Encode(json, "--schema '" + (dir_ / "good.schema").string() + "' -o '" +
                                        (dir_ / "new.tslv").string() + "'");
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(Read(dir_ / "new.tslv"), std::string("\x40\x05\x01\x01", 4));
}

}  // namespace
}  // namespace tslv::inspect
