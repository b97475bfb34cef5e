// The dump as JSON, written as the walk goes so that memory stays flat:
// each record and value an object on a line of its own, keys in a fixed
// order, bytes as hex text. The library writes every number and string;
// only the brackets, commas and fixed keys are put down here.
#include <string>
#include <vector>

#include "tools/inspect/dump_sink.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

// Indent -1 keeps the text on one line, and quotes or line breaks inside names and problems come
// out escaped. The replace handler turns bytes that are no valid UTF-8 into U+FFFD; with the
// library's default handler dump would throw and leave the document half written.
std::string Text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The stacks open_ and closers_ must stay in step: a Begin call pushes a closer, plus an open_
// entry if it opens an array, and the matching End call pops them. Calls therefore have to nest
// properly, and Bytes belongs between a Begin that opened a hex string and its End.
class JsonSink final : public DumpSink {
 public:
  explicit JsonSink(std::ostream& out) : out_(out) {
    Put("{\"records\": [");
    // The outermost array gets an open_ entry but no closer, because Finish ends it and no End
    // call does.
    open_.push_back(true);
  }

  void BeginRecord(const RecordInfo& record, Content content) override {
    Element();
    if (content == Content::kCut) {
      // No record a writer could make again: its bytes, as far as they go.
      Put("{\"offset\": " + Text(record.offset) + ", \"bytes\": \"" + Hex(record.header));
      // The header's hex already stands in the string, so Bytes has to carry on from it instead of
      // starting afresh.
      hex_started_ = true;
      closers_.push_back("\"");
      return;
    }
    std::string text = "{\"offset\": " + Text(record.offset) + ", \"header\": \"" +
                       Hex(record.header) + "\", \"type\": " + Text(record.type) +
                       ", \"schema\": " + Text(record.schema) +
                       ", \"length\": " + Text(record.length);
    if (!record.writer_form) {
      // Only what differs from the writer's layout, which encode assumes.
      const wire::HeaderLayout& layout = record.layout;
      // The layout for the same type, schema and length as the writer would choose it. A record
      // that differs only in the width of its length gets length_width, and neither schema_field
      // nor two_word.
      const wire::HeaderLayout writer =
          wire::HeaderLayout::For({record.type, record.schema, record.length});
      if (record.string_length) text += ", \"string_length\": true";
      if (layout.schema_size != writer.schema_size) {
        text += ", \"schema_field\": " + Text(layout.schema_size != 0);
      }
      if (layout.length_size != writer.length_size) {
        text += ", \"length_width\": " + Text(layout.length_size);
      }
      if (layout.type_size != writer.type_size) {
        text += ", \"two_word\": " + Text(layout.type_size != 0);
      }
    }
    if (!record.name.empty()) text += ", \"name\": " + Text(std::string(record.name));
    switch (content) {
      case Content::kBytes:
        text += ", \"bytes\": \"";
        hex_started_ = false;
        closers_.push_back("\"");
        break;
      case Content::kRecords:
        text += ", \"records\": [";
        closers_.push_back("]");
        open_.push_back(true);
        break;
      case Content::kValues:
        text += ", \"values\": [";
        closers_.push_back("]");
        open_.push_back(true);
        break;
      default:
        // An empty closer is still pushed, because EndRecord pops one whatever the content was.
        closers_.push_back("");
        break;
    }
    Put(text);
  }

  // The content's string or array is closed first, so that "problem" becomes a key of the object
  // itself. The comma needs no test, since the object already holds its offset. The other End
  // calls come through here too.
  void EndRecord(const std::string* problem) override {
    Close();
    if (problem != nullptr) Put(", \"problem\": " + Text(*problem));
    Put("}");
  }

  // The offset is not used: pieces join the open string in the order they arrive. One hex_started_
  // flag is enough, as nothing else can open inside a hex string.
  void Bytes(std::uint64_t, std::span<const std::uint8_t> bytes) override {
    std::string text;
    AppendHex(bytes, text, hex_started_);
    hex_started_ = true;
    Put(text);
  }

  // The object is written whole, so it pushes no closer and has no End call. A null bytes or
  // problem leaves its key out.
  void Value(const ValueInfo& value, const Json& decoded, const std::vector<std::uint8_t>* bytes,
             const std::string* problem) override {
    Element();
    std::string text = Opening(value) + ", \"value\": " + Text(decoded);
    if (bytes != nullptr) text += ", \"bytes\": \"" + Hex(*bytes) + "\"";
    if (problem != nullptr) text += ", \"problem\": " + Text(*problem);
    Put(text + "}");
  }

  void BeginRawValue(const ValueInfo& value) override {
    Element();
    Put(Opening(value) + ", \"bytes\": \"");
    hex_started_ = false;
    closers_.push_back("\"");
  }

  void EndRawValue(const std::string* problem) override { EndRecord(problem); }

  void BeginRecordsValue(const ValueInfo& value) override {
    Element();
    Put(Opening(value) + ", \"records\": [");
    closers_.push_back("]");
    open_.push_back(true);
  }

  void EndRecordsValue() override { EndRecord(nullptr); }

  void BeginList(const ValueInfo& value, const ListInfo& list) override {
    Element();
    std::string text = "{\"offset\": " + Text(value.offset) + ", \"form\": \"list\"";
    if (!value.name.empty()) text += ", \"name\": " + Text(std::string(value.name));
    // The count is read without a test, so a list must come with one; count_bytes may be null.
    text += ", \"count_form\": " + Text(std::string(FormName(list.count_form))) +
            ", \"count\": " + Text(*list.count);
    if (list.count_bytes != nullptr)
      text += ", \"count_bytes\": \"" + Hex(*list.count_bytes) + "\"";
    Put(text + (list.records ? ", \"records\": [" : ", \"values\": ["));
    closers_.push_back("]");
    open_.push_back(true);
  }

  void EndList(const std::string* problem) override { EndRecord(problem); }

  void BeginRaw(std::uint64_t offset) override {
    Element();
    Put("{\"offset\": " + Text(offset) + ", \"bytes\": \"");
    hex_started_ = false;
    closers_.push_back("\"");
  }

  void EndRaw(const std::string& problem) override { EndRecord(&problem); }

  // Each Begin must have had its End by now, so that the one open_ entry left is the
  // constructor's.
  void Finish() override {
    CloseArray();
    Put("}\n");
    out_.flush();
  }

 private:
  static std::string Opening(const ValueInfo& value) {
    std::string text = "{\"offset\": " + Text(value.offset) +
                       ", \"form\": " + Text(std::string(FormName(value.form)));
    if (!value.name.empty()) text += ", \"name\": " + Text(std::string(value.name));
    return text;
  }

  // A new member of the innermost array, on a line of its own.
  void Element() {
    // The comma goes before a member, not after it, since nobody knows yet whether another will
    // follow.
    Put(open_.back() ? "\n" : ",\n");
    open_.back() = false;
    // Two blanks for each open array: a top-level record is indented by 2, a value in its "values"
    // by 4.
    Put(std::string(open_.size() * 2, ' '));
  }

  void Close() {
    // A copy, because pop_back destroys the string.
    const std::string closer = closers_.back();
    closers_.pop_back();
    if (closer == "]") {
      CloseArray();
    } else {
      Put(closer);
    }
  }

  void CloseArray() {
    // The entry is popped before the indent is worked out, so the bracket lines up with the object
    // that holds the array: for a top-level record's "values", two entries become one and the
    // indent is 2. An array without members closes as [] on the same line.
    const bool empty = open_.back();
    open_.pop_back();
    if (!empty) {
      Put("\n");
      Put(std::string(open_.size() * 2, ' '));
    }
    Put("]");
  }

  void Put(const std::string& text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  std::ostream& out_;
  std::vector<bool> open_;            // for each array: nothing in it yet
  std::vector<std::string> closers_;  // what ends each open object's content
  bool hex_started_ = false;
};

}  // namespace

std::unique_ptr<DumpSink> MakeJsonSink(std::ostream& out) {
  return std::make_unique<JsonSink>(out);
}

}  // namespace tslv::inspect
