/*
 * Turns the text of a schema into a list of record descriptions, one line at a time. A line is
 * split into words; outside a record it must open one, inside it adds an item to the record opened
 * last or closes it. References to records by name are gathered on the way and resolved after the
 * last line, so a list may name a record described further down. The first fault ends the parse
 * with a SchemaError that carries its line.
 */
#include "tools/inspect/schema.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tslv::inspect {
namespace {

// The words are views into the line, so the text must outlive them. A # cuts the line even inside
// a word, and a carriage return counts as a blank, so lines ending in CR LF work. A blank line or
// a bare comment gives no words.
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

// Takes plain decimal digits that fill the whole word: "12x", "-1" and an empty word give nothing,
// and so does 70000 where most is 65535. Zero is a valid result, so callers test the optional and
// refuse 0 themselves where it makes no sense.
std::optional<std::uint32_t> Number(std::string_view word, std::uint32_t most) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value > most) {
    return std::nullopt;
  }
  return value;
}

// A name cannot begin with a digit, which lets AddList tell a record's name from its type number.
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
    // Reported at the line that opened the record, since the end of the text would not show which
    // one it was.
    if (open_) throw SchemaError(open_line_, "the record begun here has no closing }");
    ResolveRecordNames();
    // Moves the result out, so a Parser serves for one Parse.
    return std::move(schema_);
  }

 private:
  bool NextLine() {
    // After the last line rest_ is one past the size, which ends the loop: for "ab" the line ends
    // at 2 and rest_ becomes 3. Text that ends in a line break yields one more, empty line.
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
    record.line = line_number_;
    std::size_t at = 1;
    // The last word is the {, so size() - 1 bounds each optional part in this method and the brace
    // is never taken for one.
    const auto type = at < words_.size() - 1 ? Number(words_[at], 0xFFFF) : std::nullopt;
    if (!type) Fail("a record type is a number from 0 to 65535");
    record.type = static_cast<std::uint16_t>(*type);
    ++at;
    // Straight after the type, "schema" is read as the keyword and never as a name, so "record 5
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
    for (const RecordSchema& other : schema_.records) {
      // Type and schema must both match to clash: type 5 without a schema may stand beside type 5
      // with schema 2, and Find chooses between them.
      if (other.type == record.type && other.schema == record.schema) {
        Fail("record " + std::to_string(record.type) + " is described twice");
      }
    }
    schema_.records.push_back(std::move(record));
    open_ = true;
    open_line_ = line_number_;
  }

  // FORM[*] [NAME], block COUNT[*] [NAME], block* [NAME], records [NAME],
  // or a counted list: list COUNTFORM ITEM [NAME]
  void AddItem() {
    RecordSchema& record = schema_.records.back();
    if (!record.items.empty()) {
      const SchemaItem& last = record.items.back();
      // A counted list of records ends by its count, so items may follow it; plain records have no
      // such end.
      if (last.repeat || (last.form == Form::kRecords && !last.count_form)) {
        Fail("nothing can follow a repeated form or records: they take the rest of the area");
      }
    }
    SchemaItem item;
    item.line = line_number_;
    std::size_t at = 0;
    if (words_[0] == "list") {
      AddList(item);
      return;
    }
    std::string_view form_word = words_[at++];
    TakeSuffix(form_word, item);
    const auto form = FormNamed(form_word);
    if (!form) Fail("not a value form: " + std::string(form_word));
    item.form = *form;
    if (item.form == Form::kRecords && item.repeat) Fail("records already take the rest");
    if (item.form == Form::kRecords && item.optional) Fail("records may always be none");
    // For a block the suffix may sit on the count: "block 16*" gives count 16 and repeat. "block*"
    // has its suffix on the form, skips this branch and takes no count.
    if (item.form == Form::kBlock && !item.repeat && !item.optional) {
      std::string_view count_word = at < words_.size() ? words_[at] : std::string_view();
      TakeSuffix(count_word, item);
      const auto count = Number(count_word, 0xFFFFFFFFu);
      if (!count || *count == 0) Fail("a block has a count of bytes, 1 or more, or a *");
      item.count = *count;
      ++at;
    } else if (item.form == Form::kBlock && item.optional) {
      Fail("an optional block has a count of bytes: block COUNT?");
    }
    AfterOptional(item);
    EndItem(item, at);
  }

  // A trailing * (again to the end) or ? (none where the record has ended).
  static void TakeSuffix(std::string_view& word, SchemaItem& item) {
    // A lone * or ? is left as it is, to be refused as a form or a count.
    if (word.size() < 2) return;
    if (word.back() == '*') item.repeat = true;
    if (word.back() == '?') item.optional = true;
    // One character goes at most: "byte*?" becomes "byte*", which then has to pass as a form name.
    // Both flags must be clear on entry, or a character that is no suffix would be cut off.
    if (item.repeat || item.optional) word.remove_suffix(1);
  }

  // Only values that may be none follow one that may be, so that the end
  // of the record tells which are there.
  void AfterOptional(const SchemaItem& item) {
    const std::vector<SchemaItem>& items = schema_.records.back().items;
    // After "byte?", "short?" and "short*" pass, but "short" fails. A list has neither flag, so it
    // fails there too.
    if (items.empty() || !items.back().optional || item.optional) return;
    if (!item.repeat || item.form == Form::kRecords) {
      Fail("after a value that may be none (?), only such values or a repeated form");
    }
  }

  // list COUNTFORM FORM [NAME], list COUNTFORM block COUNT [NAME],
  // list COUNTFORM records [NAME], list COUNTFORM record TYPE|RECORD [NAME]
  void AddList(SchemaItem& item) {
    const std::optional<Form> count_form =
        words_.size() > 1 ? FormNamed(words_[1]) : std::optional<Form>();
    if (!count_form || !IsCountForm(*count_form)) {
      Fail(
          "a list begins with the form of its count: byte, char, schar, short, ushort, long, "
          "ulong, enum, compact8_16 or compact16_32");
    }
    item.count_form = *count_form;
    AfterOptional(item);
    std::size_t at = 2;
    const std::string_view item_word = at < words_.size() ? words_[at] : std::string_view();
    ++at;
    if (item_word == "record") {
      item.form = Form::kRecords;
      const std::string_view which = at < words_.size() ? words_[at] : std::string_view();
      // This may step past the end only if the word is missing, and then the empty word is refused
      // below as neither number nor name.
      ++at;
      // Tests whether a number was read, not its value, so type 0 is accepted. A type given by
      // number leaves record_schema unset, while a name later fills in both.
      if (const auto type = Number(which, 0xFFFF)) {
        item.record_type = static_cast<std::uint16_t>(*type);
      } else if (IsName(which)) {
        // The item is not stored yet: items.size() is the index it gets when EndItem appends it,
        // so nothing may be appended in between.
        pending_.push_back({line_number_, schema_.records.size() - 1,
                            schema_.records.back().items.size(), std::string(which)});
      } else {
        Fail("a list of records of one type names the type, by number or by its record's name");
      }
    } else if (item_word == "records") {
      item.form = Form::kRecords;
    } else {
      const auto form = FormNamed(item_word);
      if (!form || *form == Form::kRecords) {
        Fail("a list's items are a value form, block COUNT, records or record TYPE");
      }
      item.form = *form;
      if (item.form == Form::kBlock) {
        // No suffix is taken off here, so "16*" is refused as a count.
        const auto count = at < words_.size() ? Number(words_[at], 0xFFFFFFFFu) : std::nullopt;
        if (!count || *count == 0) Fail("a list's blocks have a count of bytes, 1 or more");
        item.count = *count;
        ++at;
      }
    }
    EndItem(item, at);
  }

  static bool IsCountForm(Form form) {
    switch (form) {
      case Form::kByte:
      case Form::kChar:
      case Form::kSChar:
      case Form::kShort:
      case Form::kUShort:
      case Form::kLong:
      case Form::kULong:
      case Form::kEnum:
      case Form::kCompact8_16:
      case Form::kCompact16_32:
        return true;
      // A form missing above is refused as a count, so a new integer form has to be added to the
      // cases before lists can use it.
      default:
        return false;
    }
  }

  // [NAME], then the end of the line.
  void EndItem(SchemaItem& item, std::size_t at) {
    // Here at may equal the number of words but not exceed it, or the test for leftovers would
    // read past the end.
    if (at < words_.size()) {
      if (!IsName(words_[at])) Fail("not a name: " + std::string(words_[at]));
      item.name = words_[at];
      ++at;
    }
    if (at != words_.size()) Fail("unexpected: " + std::string(words_[at]));
    schema_.records.back().items.push_back(std::move(item));
  }

  // Lists of records named by their record's name, which may come later.
  void ResolveRecordNames() {
    for (const PendingName& pending : pending_) {
      const RecordSchema* named = nullptr;
      for (const RecordSchema& record : schema_.records) {
        if (record.name != pending.name) continue;
        // Two records may share a name as long as no list refers to it; the search goes through
        // all of them to notice the clash.
        if (named != nullptr) {
          throw SchemaError(pending.line, "more than one record is named " + pending.name);
        }
        named = &record;
      }
      if (named == nullptr) throw SchemaError(pending.line, "no record is named " + pending.name);
      SchemaItem& item = schema_.records[pending.record].items[pending.item];
      // Type and schema are copied, not a pointer, so the item does not depend on where the named
      // record is stored.
      item.record_type = named->type;
      item.record_schema = named->schema;
    }
  }

  // Holds indexes rather than pointers, because both vectors still grow while the text is read.
  struct PendingName {
    int line;
    std::size_t record;
    std::size_t item;
    std::string name;
  };

  std::string_view text_;
  std::size_t rest_ = 0;
  int line_number_ = 0;
  std::vector<std::string_view> words_;
  bool open_ = false;
  int open_line_ = 0;
  std::vector<PendingName> pending_;
  Schema schema_;
};

}  // namespace

// An exact schema wins wherever it stands; a record described without one serves as the fallback.
// With type 5 described once plainly and once for schema 2, schema 2 finds the second and schema 3
// the first. An unknown type gives null. The pointer leads into records and lasts only while that
// vector is unchanged.
const RecordSchema* Schema::Find(std::uint16_t type, std::uint16_t schema) const {
  const RecordSchema* any_schema = nullptr;
  for (const RecordSchema& record : records) {
    if (record.type != type) continue;
    if (record.schema == schema) return &record;
    if (!record.schema) any_schema = &record;
  }
  return any_schema;
}

// The line is put into the message and also kept as a number of its own.
SchemaError::SchemaError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

Schema ParseSchema(std::string_view text) { return Parser(text).Parse(); }

}  // namespace tslv::inspect
