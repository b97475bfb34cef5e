/*
 * Reads the text that describes record layouts and finds the description that fits a record. The
 * parser goes line by line: outside a record a line must open one, inside it a line adds an item
 * or, as a lone }, closes the record. Each line is split into words first, and the rules are then
 * checked on those words by position. The first error ends the parse with a SchemaError that
 * carries a line number. Find prefers a description for the exact schema to one that names no
 * schema.
 */
#include "tools/inspect/schema.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tslv::inspect {
namespace {

// A # ends the line even inside a word, and \r counts as white space, so lines ending in \r\n read
// the same. The words are views into the caller's text.
std::vector<std::string_view> Words(std::string_view line) {
  const std::size_t comment = line.find('#');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The whole word must be digits and its value no more than `most`: "12x", "-1" and an empty word
// all give null.
std::optional<std::uint32_t> Number(std::string_view word, std::uint32_t most) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value > most) {
    return std::nullopt;
  }
  return value;
}

bool IsName(std::string_view word) {
  if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) {
    return false;
  }
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Schema Parse() {
    while (NextLine()) {
      if (words_.empty()) continue;
      if (!open_) {
        StartRecord();
      } else if (words_.size() == 1 && words_[0] == "}") {
        open_ = false;
      } else {
        AddItem();
      }
    }
    // Reports the line that opened the record, as the line number has by now run on to the end of
    // the text.
    if (open_) throw SchemaError(open_line_, "the record begun here has no closing }");
    return std::move(schema_);
  }

 private:
  bool NextLine() {
    // A last line without \n leaves rest_ one past the size, which ends the loop; a text ending in
    // \n gives one more empty line, which Parse skips.
    if (rest_ > text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', rest_), text_.size());
    words_ = Words(text_.substr(rest_, end - rest_));
    rest_ = end + 1;
    ++line_number_;
    return true;
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw SchemaError(line_number_, message);
  }

  // record TYPE [schema SCHEMA] [NAME] {
  void StartRecord() {
    if (words_[0] != "record") Fail("expected: record TYPE [schema SCHEMA] [NAME] {");
    if (words_.back() != "{") Fail("a record's line ends with {");
    RecordSchema record;
    std::size_t at = 1;
    // The last word is the {, so size() - 1 bounds what may be read as type, schema or name;
    // "record {" fails here.
    const auto type = at < words_.size() - 1 ? Number(words_[at], 0xFFFF) : std::nullopt;
    if (!type) Fail("a record type is a number from 0 to 65535");
    record.type = static_cast<std::uint16_t>(*type);
    ++at;
    // Right after the type the word schema is taken as the keyword, not as a name, so "record 5
    // schema {" fails for want of a number.
    if (at < words_.size() - 1 && words_[at] == "schema") {
      const auto schema =
          at + 1 < words_.size() - 1 ? Number(words_[at + 1], 0xFFFF) : std::nullopt;
      if (!schema) Fail("a schema is a number from 0 to 65535");
      record.schema = static_cast<std::uint16_t>(*schema);
      at += 2;
    }
    if (at < words_.size() - 1) {
      if (!IsName(words_[at])) Fail("not a name: " + std::string(words_[at]));
      record.name = words_[at];
      ++at;
    }
    if (at != words_.size() - 1) Fail("unexpected: " + std::string(words_[at]));
    // An absent schema counts as a value of its own: "record 5" may stand beside "record 5 schema
    // 2", but not beside another "record 5".
    for (const RecordSchema& other : schema_.records) {
      if (other.type == record.type && other.schema == record.schema) {
        Fail("record " + std::to_string(record.type) + " is described twice");
      }
    }
    schema_.records.push_back(std::move(record));
    open_ = true;
    open_line_ = line_number_;
  }

  // FORM[*] [NAME], block COUNT[*] [NAME], block* [NAME], records [NAME]
  void AddItem() {
    RecordSchema& record = schema_.records.back();
    if (!record.items.empty() &&
        (record.items.back().repeat || record.items.back().form == Form::kRecords)) {
      Fail("nothing can follow a repeated form or records: they take the rest of the area");
    }
    SchemaItem item;
    std::string_view form_word = words_[0];
    std::size_t at = 1;
    if (form_word.size() > 1 && form_word.back() == '*') {
      item.repeat = true;
      form_word.remove_suffix(1);
    }
    const auto form = FormNamed(form_word);
    if (!form) Fail("not a value form: " + std::string(form_word));
    item.form = *form;
    if (item.form == Form::kRecords && item.repeat) Fail("records already take the rest");
    // A star on the form itself, as in "block*", skips the count; "block 16* data" instead sets
    // count to 16 and repeat to true.
    if (item.form == Form::kBlock && !item.repeat) {
      std::string_view count_word = at < words_.size() ? words_[at] : std::string_view();
      if (count_word.size() > 1 && count_word.back() == '*') {
        item.repeat = true;
        count_word.remove_suffix(1);
      }
      const auto count = Number(count_word, 0xFFFFFFFFu);
      if (!count || *count == 0) Fail("a block has a count of bytes, 1 or more, or a *");
      item.count = *count;
      ++at;
    }
    if (at < words_.size()) {
      if (!IsName(words_[at])) Fail("not a name: " + std::string(words_[at]));
      item.name = words_[at];
      ++at;
    }
    if (at != words_.size()) Fail("unexpected: " + std::string(words_[at]));
    record.items.push_back(std::move(item));
  }

  std::string_view text_;
  std::size_t rest_ = 0;
  int line_number_ = 0;
  std::vector<std::string_view> words_;
  bool open_ = false;
  int open_line_ = 0;
  Schema schema_;
};

}  // namespace

const RecordSchema* Schema::Find(std::uint16_t type, std::uint16_t schema) const {
  const RecordSchema* any_schema = nullptr;
  for (const RecordSchema& record : records) {
    if (record.type != type) continue;
    if (record.schema == schema) return &record;
    // Kept while the search goes on, as an exact match may come later in the list.
    if (!record.schema) any_schema = &record;
  }
  return any_schema;
}

SchemaError::SchemaError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

Schema ParseSchema(std::string_view text) { return Parser(text).Parse(); }

}  // namespace tslv::inspect
