// The dump as an indented tree: a line for each header, value and problem,
// and bytes as hex with their offsets, 16 a line, beside their printable
// characters.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/inspect/dump_sink.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

std::string Offset(std::uint64_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(offset));
  return text;
}

// How a value reads in a line: numbers and text as JSON has them, the
// members of twips by name.
std::string ValueText(Form form, const Json& value) {
  if (value.is_null()) {
    return form == Form::kString ? "(no text)" : "(no day the system can show)";
  }
  if (value.is_object()) {
    std::string text;
    for (const auto& [name, member] : value.items()) {
      text += (text.empty() ? "" : ", ") + name + " " + member.dump();
    }
    return text;
  }
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (form == Form::kChar && value.is_number_integer()) {
    const auto c = value.get<int>();
    if (c >= 0x20 && c < 0x7F) text += " '" + std::string(1, static_cast<char>(c)) + "'";
  }
  return text;
}

class TextSink final : public DumpSink {
 public:
  explicit TextSink(std::ostream& out) : out_(out) {}

  void BeginRecord(const RecordInfo& record, Content content) override {
    std::string line = Indent() + Offset(record.offset) + "  record ";
    for (std::size_t i = 0; i < record.path.size(); ++i) {
      if (i != 0) line += '.';
      line += std::to_string(record.path[i]);
    }
    if (!record.name.empty()) line.append(" ").append(record.name);
    line += "  type " + std::to_string(record.type) + "  schema " + std::to_string(record.schema) +
            "  length " + std::to_string(record.length) + "  header " + Hex(record.header);
    const std::string notes = FormNotes(record);
    if (!notes.empty()) line += "  (" + notes + ")";
    Line(line);
    (void)content;
    ++depth_;
  }

  void EndRecord(const std::string* problem) override {
    FlushBytes();
    if (problem != nullptr) Line(Indent() + "! " + *problem);
    --depth_;
  }

  void Bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t byte : bytes) {
      if (pending_.empty()) pending_offset_ = offset;
      pending_.push_back(byte);
      ++offset;
      if (pending_.size() == 16) FlushBytes();
    }
  }

  void Value(const ValueInfo& value, const Json& decoded, const std::vector<std::uint8_t>* bytes,
             const std::string* problem) override {
    std::string line = Indent() + Offset(value.offset) + "  " + Named(value) + " = " +
                       ValueText(value.form, decoded);
    if (bytes != nullptr) line += "  (bytes " + Hex(*bytes) + ")";
    Line(line);
    if (problem != nullptr) Line(Indent() + "! " + *problem);
  }

  void BeginRawValue(const ValueInfo& value) override {
    Line(Indent() + Offset(value.offset) + "  " + Named(value) + ":");
    ++depth_;
  }

  void EndRawValue(const std::string* problem) override {
    FlushBytes();
    --depth_;
    if (problem != nullptr) Line(Indent() + "! " + *problem);
  }

  void BeginRecordsValue(const ValueInfo& value) override {
    Line(Indent() + Offset(value.offset) + "  " + Named(value) + ":");
    ++depth_;
  }

  void EndRecordsValue() override { --depth_; }

  void BeginRaw(std::uint64_t offset) override {
    Line(Indent() + Offset(offset) + "  bytes that are no record:");
    ++depth_;
  }

  void EndRaw(const std::string& problem) override {
    FlushBytes();
    --depth_;
    Line(Indent() + "! " + problem);
  }

  void Finish() override { out_.flush(); }

 private:
  static std::string Named(const ValueInfo& value) {
    std::string text(FormName(value.form));
    if (!value.name.empty()) text.append(" ").append(value.name);
    return text;
  }

  // What the header shows beyond the writer's own form.
  static std::string FormNotes(const RecordInfo& record) {
    const wire::HeaderLayout& layout = record.layout;
    const wire::HeaderLayout writer =
        wire::HeaderLayout::For({record.type, record.schema, record.length});
    std::vector<std::string> notes;
    if (layout.type_size != 0) notes.push_back("two-word");
    if (layout.type_size == 0 && writer.type_size != 0) notes.push_back("one-word");
    if (record.string_length) notes.push_back("string-length");
    if (layout.schema_size != 0 && writer.schema_size == 0) notes.push_back("schema field");
    if (layout.length_size != writer.length_size) {
      notes.push_back(std::to_string(layout.length_size) + "-byte length");
    }
    std::string text;
    for (const std::string& note : notes) text += (text.empty() ? "" : ", ") + note;
    return text;
  }

  std::string Indent() const { return std::string(depth_ * 2, ' '); }

  void Line(const std::string& line) {
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.put('\n');
  }

  void FlushBytes() {
    if (pending_.empty()) return;
    std::string line = Indent() + Offset(pending_offset_) + "  ";
    AppendHex(pending_, line);
    line.append((16 - pending_.size()) * 3, ' ');
    line += "  |";
    for (std::uint8_t byte : pending_) {
      line += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    line += '|';
    Line(line);
    pending_.clear();
  }

  std::ostream& out_;
  std::size_t depth_ = 0;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pending_offset_ = 0;
};

}  // namespace

std::unique_ptr<DumpSink> MakeTextSink(std::ostream& out) {
  return std::make_unique<TextSink>(out);
}

}  // namespace tslv::inspect
