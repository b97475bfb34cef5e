// tslv: looks inside TSLV data. `dump` shows its records as a tree or as
// JSON, `encode` turns that JSON back into bytes, `explain` names result
// codes, `generate` writes C++ structs for a schema's records. Exit status:
// 0 done, 1 bad data, 2 bad usage or a file that cannot be opened or written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <tslv/hresult_text.h>
#include <tslv/tslv.h>
#include <tslv/version.h>

#include "tools/inspect/area_stream.h"
#include "tools/inspect/dump.h"
#include "tools/inspect/encode.h"
#include "tools/inspect/generate_cpp.h"
#include "tools/inspect/schema.h"
#include "tools/inspect/selection.h"
#include "tools/inspect/spool_stream.h"
#include "tools/inspect/text.h"

namespace {

using tslv::ComPtr;

constexpr int kBadData = 1;
constexpr int kBadUsage = 2;
// Inputs at least this large show their progress on a terminal.
constexpr std::uint64_t kLargeInput = 64u << 20;

// Hands the status back so that a caller can report and return in one statement.
int Fail(const std::string& message, int status) {
  std::cerr << "tslv: " << message << "\n";
  return status;
}

std::string Named(const std::string& file) { return file == "-" ? "standard input" : file; }

// An empty result means that the message is already printed and `status` holds the exit status to
// return. On success `status` is left as it was.
std::optional<tslv::inspect::Schema> LoadSchema(const std::string& file, int* status) {
  // A folder opens as a file that reads as nothing: an empty schema.
  struct stat kind;
  // When stat itself fails, as for a missing file, the code goes on and the open below reports it.
  if (stat(file.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode)) {
    *status = Fail("cannot read the schema " + file + ": it is a folder", kBadUsage);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The test is on `in`, which a failed open marks. An empty file marks only `text`, because
  // nothing was inserted there, so it still goes to ParseSchema as empty text.
  if (!in) {
    *status = Fail("cannot read the schema " + file, kBadUsage);
    return std::nullopt;
  }
  try {
    return tslv::inspect::ParseSchema(text.str());
  } catch (const tslv::inspect::SchemaError& error) {
    *status = Fail(file + ": " + error.what(), kBadUsage);
    return std::nullopt;
  }
}

// A file through the platform's file stream; standard input the same way
// when it is a file, and spooled when it is a pipe or a terminal.
HRESULT OpenInput(const std::string& file, ComPtr<IStream>* stream, std::uint64_t* size) {
  *size = 0;
  std::string path = file;
  if (file == "-") {
    struct stat status;
    // A pipe or terminal cannot be read at any chosen offset, so it goes through the spool stream.
    // `size` then stays 0, which RunDump takes as unknown for standard input.
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
      return tslv::inspect::MakeSpoolStream(STDIN_FILENO, stream);
    }
    path = "/dev/stdin";
  }
  const std::u16string name = tslv::inspect::Utf16FromUtf8(path);
  // The FALSE says not to create the file, so a missing one is a failure here. The name must be
  // UTF-16, hence the conversion above.
  HRESULT hr = SHCreateStreamOnFileEx(name.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream->put());
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  // A failed Stat is not a failure to open: the size stays 0, and it serves only the progress
  // display.
  if (SUCCEEDED((*stream)->Stat(&stat, STATFLAG_NONAME))) *size = stat.cbSize.QuadPart;
  return S_OK;
}

// "reading: 120 MiB of 800 MiB" on the terminal, a few times a second.
class ProgressLine {
 public:
  ProgressLine(std::uint64_t size, bool known) : size_(size), known_(known) {}
  ~ProgressLine() {
    // Goes back to the start of the line and erases to its end, so that no progress text is left
    // in front of later output. Nothing is sent if no line was ever drawn.
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }
  void operator()(std::uint64_t offset) {
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, so `last_` is compared only after it has been set. After that,
    // calls within 250 ms of the last drawing are dropped, which makes at most four drawings a
    // second.
    if (shown_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    char text[96];
    if (known_) {
      std::snprintf(text, sizeof text, "\rtslv: reading: %llu MiB of %llu MiB",
                    static_cast<unsigned long long>(offset >> 20),
                    static_cast<unsigned long long>(size_ >> 20));
    } else {
      std::snprintf(text, sizeof text, "\rtslv: reading: %llu MiB",
                    static_cast<unsigned long long>(offset >> 20));
    }
    std::cerr << text << std::flush;
  }

 private:
  std::uint64_t size_;
  bool known_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

// Whether --offset stands beyond the end, which xxd -s refuses too, and
// the size there is; at the end itself the dump is empty.
std::optional<std::string> PastTheEnd(IStream* stream, std::uint64_t offset) {
  // The result has three states: nothing when the offset is within the data or at its end, a text
  // with the size when it is beyond, and an empty text when it is beyond but the size cannot be
  // told. Offset 0 passes even for empty input.
  if (offset == 0) return std::nullopt;
  BYTE last = 0;
  ULONG got = 0;
  // Reading the byte before the offset works without a known size, as for a pipe. With 10 bytes of
  // data, offset 10 reads byte 9 and passes, while offset 11 asks for byte 10, gets nothing and is
  // refused.
  if (SUCCEEDED(tslv::inspect::ReadAt(stream, offset - 1, &last, 1, &got)) && got == 1) {
    return std::nullopt;
  }
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return std::string();
  return " (" + std::to_string(stat.cbSize.QuadPart) + " bytes)";
}

// The option words as typed. An empty word means that the option was not given, which keeps an
// absent option apart from one given as 0.
struct DumpChoices {
  std::string offset, length, record, depth, count;
};

tslv::inspect::DumpSelection Selection(const DumpChoices& choices) {
  // The validators of the options have taken each word already.
  tslv::inspect::DumpSelection selection;
  // An option not given leaves the selection's default. The results are dereferenced unchecked, so
  // this may run only on words the validators have accepted. The length is assigned without a
  // star, so it stays optional in the selection.
  if (!choices.offset.empty()) selection.offset = *tslv::inspect::ParseCount(choices.offset);
  if (!choices.length.empty()) selection.length = tslv::inspect::ParseCount(choices.length);
  if (!choices.record.empty()) selection.record = *tslv::inspect::ParseRecordPath(choices.record);
  if (!choices.depth.empty()) selection.depth = *tslv::inspect::ParseCount(choices.depth);
  if (!choices.count.empty()) selection.count = *tslv::inspect::ParseCount(choices.count);
  return selection;
}

// Colour as jq and git give it: always, never, or on a terminal unless
// NO_COLOR holds something. JSON is never coloured: it is for programs.
bool UseColor(const std::string& choice) {
  // An explicit choice wins over both the terminal test and NO_COLOR, so "always" colours output
  // sent to a pipe too. Only "auto" gets past these two lines, as the option accepts no other
  // word.
  if (choice == "always") return true;
  if (choice == "never") return false;
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && (no_color == nullptr || *no_color == '\0');
}

// Schema, input and offset are checked in that order before the dump starts, so a usage fault
// found there leaves standard output empty. The status is 0 only if the dump ran through and
// counted no problems.
int RunDump(const std::string& file, const std::string& schema_file, bool json,
            const tslv::inspect::DumpSelection& selection, const std::string& color) {
  int status = 0;
  std::optional<tslv::inspect::Schema> schema;
  // Without a schema file the load is skipped and `schema` stays empty, which is no fault. With
  // one, an empty result means that LoadSchema has set `status`.
  if (!schema_file.empty() && !(schema = LoadSchema(schema_file, &status))) return status;
  ComPtr<IStream> stream;
  std::uint64_t size = 0;
  const HRESULT hr = OpenInput(file, &stream, &size);
  if (FAILED(hr))
    return Fail("cannot open " + Named(file) + ": " + tslv::DescribeHresult(hr), kBadUsage);
  if (const std::optional<std::string> past = PastTheEnd(stream.get(), selection.offset)) {
    return Fail("--offset " + std::to_string(selection.offset) + " is past the end of " +
                    Named(file) + *past,
                kBadUsage);
  }
  // A named file counts as known even at 0 bytes, while standard input of size 0 counts as
  // unknown.
  const bool size_known = size > 0 || file != "-";
  std::optional<ProgressLine> progress;
  // The line goes to standard error, so that is the stream tested, and it may show while the dump
  // itself is redirected. An unknown size always gets a line, since the input may turn out large
  // or slow.
  if (isatty(STDERR_FILENO) && (!size_known || size >= kLargeInput)) {
    progress.emplace(size, size_known);
  }
  tslv::inspect::DumpOptions options;
  options.format = json ? tslv::inspect::DumpFormat::kJson : tslv::inspect::DumpFormat::kText;
  // The options only point at the schema and hold references to locals of this function, so they
  // must not be used after it returns.
  options.schema = schema ? &*schema : nullptr;
  options.selection = selection;
  options.color = !json && UseColor(color);
  options.problem = [&](const std::string& message) {
    // Wipes the progress line first, so that the message starts on a clean line. A later progress
    // call draws it again.
    if (progress) std::cerr << "\r\033[K";
    std::cerr << "tslv: " << Named(file) << ": " << message << "\n";
  };
  if (progress) options.progress = [&](std::uint64_t offset) { (*progress)(offset); };
  std::size_t problems = 0;
  try {
    problems = tslv::inspect::Dump(stream.get(), options, std::cout);
  } catch (const tslv::inspect::NoSuchRecord& error) {
    std::cout.flush();
    return Fail(Named(file) + ": " + error.what(), kBadUsage);
  } catch (const std::exception& error) {
    // Other faults end with status 1, unlike a record path that matches nothing, which is a usage
    // fault with status 2.
    return Fail(Named(file) + ": " + error.what(), kBadData);
  }
  // Erases the progress line before the last of the dump is flushed, so that the two do not mix on
  // a terminal. The progress callback refers to this object and must not be called from here on.
  progress.reset();
  std::cout.flush();
  // A failed write, such as on a full disk, may show only after the flush. It takes precedence
  // over the count of problems.
  if (!std::cout) return Fail("cannot write the dump", kBadUsage);
  return problems == 0 ? 0 : kBadData;
}

// Bytes written to a file beside the output, which takes its name only
// once every record is written: a fault leaves no half-written file, and
// any file there before as it was.
class OutputFile {
 public:
  // The temporary name extends the output's own path, so both lie in the same folder and the
  // rename in Finish does not cross file systems. On failure `made_` stays false, stream() gives
  // null and the destructor removes nothing.
  explicit OutputFile(const std::string& path) : path_(path), temporary_(path + ".XXXXXX") {
    // mkstemp replaces the six X's in place, so `temporary_` holds the real name afterwards.
    const int fd = mkstemp(temporary_.data());
    if (fd < 0) return;
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, so no other thread should be creating files meanwhile.
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes a file that only its owner can open. With a mask of 022 this widens it to
    // 0644.
    fchmod(fd, 0666 & ~mask);  // as the file would be made directly
    close(fd);
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    made_ = true;
  }
  ~OutputFile() {
    // Runs on every way out before a successful Finish, which clears `made_`; after that the
    // temporary name no longer exists.
    if (made_) std::remove(temporary_.c_str());
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Null when the temporary file could not be made or opened, or after a failed write, so callers
  // test it before they take the reference.
  std::ostream* stream() { return made_ && out_ ? &out_ : nullptr; }

  // Closing comes first because it writes out the last buffered bytes, and a failure there must
  // stop the rename. The rename then replaces an older file in one step. On failure `made_` stays
  // true, so the destructor removes the temporary file.
  bool Finish() {
    out_.close();
    if (!out_ || std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    made_ = false;
    return true;
  }

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream out_;
  bool made_ = false;
};

int RunEncode(const std::string& file, const std::string& schema_file, const std::string& output) {
  int status = 0;
  std::optional<tslv::inspect::Schema> schema;
  if (!schema_file.empty() && !(schema = LoadSchema(schema_file, &status))) return status;
  // Only standard output needs this test, and it comes before any input is read.
  if (output.empty() && isatty(STDOUT_FILENO)) {
    return Fail("will not write binary data to a terminal; give -o FILE or redirect", kBadUsage);
  }
  std::ifstream in_file;
  if (file != "-") {
    struct stat kind;
    if (stat(file.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode)) {
      return Fail("cannot open " + file + ": it is a folder", kBadUsage);
    }
    in_file.open(file, std::ios::binary);
    if (!in_file) return Fail("cannot open " + file, kBadUsage);
  }
  std::istream& in = file == "-" ? std::cin : in_file;
  std::optional<OutputFile> out_file;
  if (!output.empty()) {
    out_file.emplace(output);
    // The output is opened only after the schema and input have opened, so a mistyped input name
    // makes no temporary file.
    if (out_file->stream() == nullptr) return Fail("cannot write " + output, kBadUsage);
  }
  std::ostream& out = out_file ? *out_file->stream() : std::cout;
  try {
    tslv::inspect::Encode(in, schema ? &*schema : nullptr, out);
  } catch (const tslv::inspect::EncodeError& error) {
    // Returning destroys `out_file`, which removes the temporary file and leaves an older output
    // untouched. Bytes already sent to standard output cannot be taken back.
    return Fail(Named(file) + ": " + error.what(), kBadData);
  }
  out.flush();
  // Finish runs only if the flush left the stream good, so a failed write never takes the output's
  // name.
  if (!out || (out_file && !out_file->Finish())) {
    return Fail("cannot write " + (output.empty() ? "the output" : output), kBadUsage);
  }
  return 0;
}

int RunGenerate(const std::string& schema_file, const std::string& output,
                const std::string& name_space) {
  if (!name_space.empty() && !tslv::inspect::IsNamespaceName(name_space)) {
    return Fail("not a C++ namespace: " + name_space, kBadUsage);
  }
  int status = 0;
  const std::optional<tslv::inspect::Schema> schema = LoadSchema(schema_file, &status);
  if (!schema) return status;
  std::string header;
  try {
    // The whole header is built in memory before any output is opened, so a schema that cannot be
    // turned into C++ writes nothing.
    header = tslv::inspect::GenerateCpp(*schema, {schema_file, name_space});
  } catch (const tslv::inspect::SchemaError& error) {
    return Fail(schema_file + ": " + error.what(), kBadUsage);
  }
  std::optional<OutputFile> out_file;
  if (!output.empty()) {
    out_file.emplace(output);
    if (out_file->stream() == nullptr) return Fail("cannot write " + output, kBadUsage);
  }
  std::ostream& out = out_file ? *out_file->stream() : std::cout;
  out << header;
  out.flush();
  if (!out || (out_file && !out_file->Finish())) {
    return Fail("cannot write " + (output.empty() ? "the header" : output), kBadUsage);
  }
  return 0;
}

// 0x8002801D, 8002801D with its 0x left off, or a signed decimal number.
std::optional<HRESULT> ParseCode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // The size test leaves out a bare "0x", which has no digits. It is then tried as plain text
  // below, where parsing stops at the x and refuses it.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = text[0] == '-';
  const std::string digits = hex ? text.substr(2) : text;
  char* end = nullptr;
  // Cleared because the conversions set errno on overflow but do not reset it on success.
  errno = 0;
  if (negative) {
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    // Only the lower bound needs a test, since text that begins with a minus cannot give a
    // positive number. For example, -2147467259 is 0x80004005.
    if (*end != '\0' || errno != 0 || value < INT32_MIN) return std::nullopt;
    return static_cast<HRESULT>(value);
  }
  // Without 0x, text made only of decimal digits is decimal and anything else is tried as hex:
  // 8002801D is hex for its D, but 80004005 is the decimal number, 0x04C4C3A5.
  const bool all_decimal = digits.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long long value =
      std::strtoull(digits.c_str(), &end, hex || !all_decimal ? 16 : 10);
  // Anything left unread refuses the text. E_FAIL stops at its underscore after one hex digit, so
  // RunExplain goes on to look it up as a name.
  if (*end != '\0' || errno != 0 || value > UINT32_MAX) return std::nullopt;
  // Goes through 32 unsigned bits, so that 2147500037 keeps the bits of 0x80004005 and becomes a
  // negative HRESULT.
  return static_cast<HRESULT>(static_cast<std::uint32_t>(value));
}

// Codes are explained in the order given. The first one that is neither number nor name ends the
// run with status 2, after the lines for those before it.
int RunExplain(const std::vector<std::string>& codes) {
  for (const std::string& text : codes) {
    std::optional<HRESULT> code = ParseCode(text);
    if (!code) {
      // A name the table holds: E_FAIL, or ERROR_FILE_NOT_FOUND for the code made of it.
      const tslv::HresultText* named = tslv::FindHresultTextByName(text);
      if (named == nullptr) return Fail("not a result code or its name: " + text, kBadUsage);
      code = named->code;
    }
    std::cout << tslv::DescribeHresult(*code) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before any input or output. From here on the iostreams and C stdio buffer
  // separately, so mixing them on one stream could put output out of order.
  std::ios::sync_with_stdio(false);
  CLI::App app(
      "Looks inside TSLV data: shows its records, turns them into JSON and back, names "
      "result codes, and writes C++ structs for a schema's records.",
      "tslv");
  app.set_version_flag("--version", "tslv " TSLV_VERSION);
  app.require_subcommand(1);

  std::string dump_file = "-", dump_schema;
  bool json = false;
  CLI::App* dump = app.add_subcommand(
      "dump",
      "Show every record, with its offset, header and value bytes, or its values as a "
      "schema describes them.");
  dump->add_option("FILE", dump_file, "The data; - or nothing for standard input.");
  dump->add_option("--schema", dump_schema, "A schema: names and value forms of record types.");
  dump->add_flag("--json", json, "Write JSON instead of the tree.");
  // A CLI11 validator answers with an empty text to accept and a message to refuse. These only
  // check: the words stay as typed, and Selection parses them again.
  const CLI::Validator count(
      [](std::string& text) {
        return tslv::inspect::ParseCount(text) ? "" : "not a count in decimal or 0x hex: " + text;
      },
      "");
  const CLI::Validator record_path(
      [](std::string& text) {
        return tslv::inspect::ParseRecordPath(text)
                   ? ""
                   : "not a record path such as 3[2]/3[1]: " + text;
      },
      "");
  DumpChoices choices;
  dump->add_option("-s,--offset", choices.offset,
                   "Begin at byte N of the data (decimal or 0x hex).")
      ->type_name("N")
      ->check(count);
  dump->add_option("-l,--length", choices.length, "Read at most N bytes.")
      ->type_name("N")
      ->check(count);
  dump->add_option("--record", choices.record,
                   "Only the record at PATH, as the tree names it (3[2]/3[1]), and what is "
                   "inside it.")
      ->type_name("PATH")
      ->check(record_path);
  dump->add_option("--depth", choices.depth,
                   "Open N levels of nested records; deeper ones are shown as bytes.")
      ->type_name("N")
      ->check(count);
  dump->add_option("--count", choices.count, "Only the first N top-level records.")
      ->type_name("N")
      ->check(count);
  std::string color = "auto";
  dump->add_option("--color", color,
                   "Colour the tree: auto (on a terminal, unless NO_COLOR is set), always or "
                   "never. JSON is never coloured.")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));

  std::string encode_file = "-", encode_schema, output;
  CLI::App* encode = app.add_subcommand(
      "encode", "Turn the JSON of `tslv dump --json` back into the bytes it describes.");
  encode->add_option("FILE", encode_file, "The JSON; - or nothing for standard input.");
  encode->add_option("--schema", encode_schema,
                     "A schema that gives the form of values that name none.");
  encode->add_option("-o,--output", output, "Where the bytes go; standard output if not given.");

  std::string generate_schema, generate_output, name_space;
  bool cpp = false;
  CLI::App* generate = app.add_subcommand(
      "generate", "Write a C++ header of structs mapped to the records a schema describes.");
  // The language is named, so that others can come beside it.
  generate->add_flag("--cpp", cpp, "Write C++, the one language so far.")->required();
  generate->add_option("SCHEMA", generate_schema, "The schema.")->required();
  generate->add_option("-o,--output", generate_output,
                       "Where the header goes; standard output if not given.");
  generate->add_option("--namespace", name_space, "The namespace of the structs, a::b.")
      ->type_name("NS");

  std::vector<std::string> codes;
  CLI::App* explain =
      app.add_subcommand("explain", "Name result codes (HRESULTs) and say what they mean.");
  explain->add_option("CODE", codes, "0x8002801D, a decimal number, or a name: E_FAIL.")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Requests for help and version arrive as exceptions too, and exit gives 0 for them. CLI11's
    // various error codes all become 2, as 1 is kept for bad data.
    return app.exit(error) == 0 ? 0 : kBadUsage;
  }
  // Selection is called only here, once parsing has run the validators it depends on.
  if (dump->parsed()) return RunDump(dump_file, dump_schema, json, Selection(choices), color);
  if (encode->parsed()) return RunEncode(encode_file, encode_schema, output);
  if (generate->parsed()) return RunGenerate(generate_schema, generate_output, name_space);
  if (explain->parsed()) return RunExplain(codes);
  return kBadUsage;
}
