// The dump as an indented tree: a line for each header, value and problem,
// and bytes as hex, 16 a line, beside their printable characters; each line
// after the offset it stands at.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/inspect/dump_sink.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

// Decimal and hex of fixed widths, so that the column stays straight for
// data up to 4 GiB and the tree's indentation starts after it. Written by
// hand: it begins every line, and a format call there slowed the dump by a
// quarter.
constexpr std::size_t kDecimalWidth = 10;
constexpr std::size_t kHexWidth = 8;
constexpr std::size_t kOffsetWidth = kDecimalWidth + kHexWidth + 5;  // " (0x" and ")"

void AppendOffset(std::string& line, std::uint64_t offset) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[48];
  char digits[20];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, offset).ptr;
  const auto size = static_cast<std::size_t>(digits_end - digits);
  char* at = text;
  if (size < kDecimalWidth) {
    std::memset(at, ' ', kDecimalWidth - size);
    at += kDecimalWidth - size;
  }
  std::memcpy(at, digits, size);
  at += size;
  std::memcpy(at, " (0x", 4);
  at += 4;
  int nibbles = static_cast<int>(kHexWidth);
  while (nibbles < 16 && (offset >> (4 * nibbles)) != 0) ++nibbles;
  for (int i = nibbles - 1; i >= 0; --i) *at++ = kDigits[(offset >> (4 * i)) & 0xF];
  *at++ = ')';
  line.append(text, static_cast<std::size_t>(at - text));
}

// The SGR codes of each part of a line; none without colour.
struct Palette {
  std::string_view offset, record, value, problem;
};
constexpr Palette kColors{"36", "1", "32", "31"};
constexpr Palette kPlain{};

// Text JSON writes as it is: no character it escapes, all of it UTF-8.
bool PlainText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F && c != '"' && c != '\\';
  });
}

// A number or text as JSON has it; whole numbers and plain text, which
// most values are, without the serializer.
void AppendJson(const Json& value, std::string& line) {
  if (value.is_number_integer()) {
    char digits[24];
    const std::to_chars_result end =
        value.is_number_unsigned()
            ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
            : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
    line.append(digits, end.ptr);
  } else if (value.is_string() && PlainText(value.get_ref<const std::string&>())) {
    line += '"';
    line += value.get_ref<const std::string&>();
    line += '"';
  } else {
    line += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// How a value reads in a line: numbers and text as JSON has them, the
// members of twips by name, a day no DATE holds by its date and number.
void AppendValueText(Form form, const Json& value, std::string& line) {
  if (value.is_null()) {
    line += form == Form::kString ? "(no text)" : "(no day the system can show)";
    return;
  }
  if (value.is_object() && (form == Form::kDate || form == Form::kDateTime)) {
    const std::string time = value.contains("time") ? value["time"].get<std::string>() : "";
    if (value.contains("date")) {
      line += value["date"].get<std::string>() + (time.empty() ? "" : "T" + time) + " (day " +
              value["day"].dump() + ", beyond the years of a DATE)";
    } else {
      line += "day " + value["day"].dump() + (time.empty() ? "" : ", " + time) +
              " (before year 1, beyond the years of a DATE)";
    }
    return;
  }
  if (value.is_object()) {
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      line += first ? "" : ", ";
      line += name;
      line += ' ';
      AppendJson(member, line);
      first = false;
    }
    return;
  }
  AppendJson(value, line);
  if (form == Form::kChar && value.is_number_integer()) {
    const auto c = value.get<int>();
    if (c >= 0x20 && c < 0x7F) line += " '" + std::string(1, static_cast<char>(c)) + "'";
  }
}

class TextSink final : public DumpSink {
 public:
  TextSink(std::ostream& out, bool color) : out_(out), palette_(color ? kColors : kPlain) {}
  ~TextSink() override { Write(); }

  void BeginRecord(const RecordInfo& record, Content content) override {
    std::string line = "record " + std::string(record.path);
    if (!record.name.empty()) line.append(" ").append(record.name);
    line += "  type " + std::to_string(record.type) + "  schema " + std::to_string(record.schema) +
            "  length " + std::to_string(record.length) + "  header " + Hex(record.header);
    const std::string notes = FormNotes(record);
    if (!notes.empty()) line += "  (" + notes + ")";
    Line(record.offset, line, palette_.record);
    (void)content;
    ++depth_;
  }

  void EndRecord(const std::string* problem) override {
    FlushBytes();
    if (problem != nullptr) Problem(*problem);
    --depth_;
  }

  // Fills lines of 16 across calls: two calls with 10 bytes each write one full line and leave 4
  // bytes waiting. A line shows only the offset of its first byte, so calls between two flushes
  // must continue each other without a gap.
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
    // Made in place in the line: values are most lines.
    Begin(value.offset);
    line_ += FormName(value.form);
    if (!value.name.empty()) line_.append(" ").append(value.name);
    line_ += " = ";
    if (!palette_.value.empty()) line_.append("\033[").append(palette_.value).append("m");
    AppendValueText(value.form, decoded, line_);
    if (!palette_.value.empty()) line_ += "\033[0m";
    if (bytes != nullptr) {
      line_ += "  (bytes ";
      AppendHex(*bytes, line_);
      line_ += ')';
    }
    End();
    if (problem != nullptr) Problem(*problem);
  }

  void BeginRawValue(const ValueInfo& value) override {
    Line(value.offset, Named(value) + ":");
    ++depth_;
  }

  void EndRawValue(const std::string* problem) override {
    FlushBytes();
    --depth_;
    if (problem != nullptr) Problem(*problem);
  }

  void BeginRecordsValue(const ValueInfo& value) override {
    Line(value.offset, Named(value) + ":");
    ++depth_;
  }

  void EndRecordsValue() override { --depth_; }

  void BeginList(const ValueInfo& value, const ListInfo& list) override {
    std::string line = "list";
    if (!value.name.empty()) line.append(" ").append(value.name);
    line += " = ";
    value_text_.clear();
    AppendJson(*list.count, value_text_);
    AppendPainted(line, palette_.value, value_text_);
    line += " (" + std::string(FormName(list.count_form)) + ")";
    if (list.count_bytes != nullptr) line += "  (bytes " + Hex(*list.count_bytes) + ")";
    Line(value.offset, line + ":");
    ++depth_;
  }

  void EndList(const std::string* problem) override {
    --depth_;
    if (problem != nullptr) Problem(*problem);
  }

  void BeginRaw(std::uint64_t offset) override {
    Line(offset, "bytes that are no record:");
    ++depth_;
  }

  void EndRaw(const std::string& problem) override {
    FlushBytes();
    --depth_;
    Problem(problem);
  }

  void Finish() override {
    Write();
    out_.flush();
  }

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

  static void AppendPainted(std::string& line, std::string_view sgr, std::string_view text) {
    if (!sgr.empty()) line.append("\033[").append(sgr).append("m");
    line += text;
    if (!sgr.empty()) line += "\033[0m";
  }

  // Begins a line at `offset`, or with the offset column blank, indented.
  void Begin(std::optional<std::uint64_t> offset) {
    if (offset) {
      if (!palette_.offset.empty()) line_.append("\033[").append(palette_.offset).append("m");
      AppendOffset(line_, *offset);
      if (!palette_.offset.empty()) line_ += "\033[0m";
    } else {
      line_.append(kOffsetWidth, ' ');
    }
    line_.append(2 + depth_ * 2, ' ');
  }

  void End() {
    line_ += '\n';
    if (line_.size() >= kWriteAt) Write();
  }

  // The lines made so far, handed to the stream at once: a write a line
  // cost the dump of small values a third of its time.
  void Write() {
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    line_.clear();
  }

  // A line of `content` in the colour `sgr`.
  void Line(std::optional<std::uint64_t> offset, std::string_view content,
            std::string_view sgr = {}) {
    Begin(offset);
    AppendPainted(line_, sgr, content);
    End();
  }

  void Problem(const std::string& problem) { Line(std::nullopt, "! " + problem, palette_.problem); }

  void FlushBytes() {
    if (pending_.empty()) return;
    Begin(pending_offset_);
    AppendHex(pending_, line_);
    line_.append((16 - pending_.size()) * 3, ' ');
    line_ += "  |";
    for (std::uint8_t byte : pending_) {
      line_ += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    line_ += '|';
    End();
    pending_.clear();
  }

  std::ostream& out_;
  const Palette& palette_;
  std::size_t depth_ = 0;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pending_offset_ = 0;
  static constexpr std::size_t kWriteAt = 64 * 1024;
  std::string line_;  // the lines not written yet, the last being made
  std::string value_text_;
};

}  // namespace

std::unique_ptr<DumpSink> MakeTextSink(std::ostream& out, bool color) {
  return std::make_unique<TextSink>(out, color);
}

}  // namespace tslv::inspect
