/*
 * Turns the JSON entries of a dump back into bytes, one top-level entry at a time. Each entry
 * takes one of three ways: bare bytes are copied, a record with no header-form keys is written by
 * the component, and a record with such keys gets a header made here around a body the component
 * wrote. Records, values and lists call one another recursively on whichever writer is open, and
 * the schema fills in forms the JSON leaves out. The first fault throws, carrying the place of the
 * JSON node, and the entry's bytes reach the output only after it has been encoded in full.
 */
#include "tools/inspect/encode.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include <tslv/hresult_text.h>
#include <tslv/wire/header.h>

#include "tools/inspect/component.h"
#include "tools/inspect/encode_values.h"
#include "tools/inspect/hex.h"
#include "tools/inspect/json_records.h"

namespace tslv::inspect {
namespace {

using Keys = std::span<const std::string_view>;

// The keys a dump writes. Those that only describe (offset, header, length,
// name, problem) are checked for their kind and otherwise left: the bytes
// follow from the rest.
constexpr std::string_view kRecordKeys[] = {
    "offset",       "header",   "type", "schema", "length",  "string_length", "schema_field",
    "length_width", "two_word", "name", "bytes",  "records", "values",        "problem"};
// Allowed in an entry without "type", which stands for bytes alone.
constexpr std::string_view kRawKeys[] = {"offset", "bytes", "problem"};
// Checked before the form is known, so it holds both "value" and "records"; the two narrower lists
// below serve the messages once the form has ruled one of them out.
constexpr std::string_view kValueKeys[] = {"offset", "form",    "name",   "value",
                                           "bytes",  "records", "problem"};
// What a value of another form than records holds, and what records hold.
constexpr std::string_view kPlainValueKeys[] = {"offset", "form",  "name",
                                                "value",  "bytes", "problem"};
constexpr std::string_view kRecordsValueKeys[] = {"offset", "form", "name", "records", "problem"};
constexpr std::string_view kListKeys[] = {"offset",      "form",   "name",    "count_form", "count",
                                          "count_bytes", "values", "records", "problem"};
// The mere presence of one of these sends a record through OwnFormRecord, whatever its value:
// "string_length": false does so too.
constexpr std::string_view kFormKeys[] = {"string_length", "schema_field", "length_width",
                                          "two_word"};
// More than a dump writes (it shows records below 200 levels as bytes);
// the encoder recurses once per level.
constexpr std::size_t kMaxNesting = 256;

// Joins the keys for an error message, as in "offset, bytes, problem".
std::string Listed(Keys keys) {
  std::string text;
  for (std::string_view key : keys) {
    if (!text.empty()) text += ", ";
    text += key;
  }
  return text;
}

// Lives for one whole document, so that its components are created once and used again for later
// entries. The state kept for a single entry, places_ and nesting_, is set afresh in TopLevel.
class Encoder {
 public:
  Encoder(const Schema* schema, std::ostream& out) : schema_(schema), out_(out) {}

  // A record at the top level is made whole before any of it is written,
  // so that a fault in it writes nothing of it.
  void TopLevel(const Json& entry, const std::string& path, const RecordPlaces& places) {
    // The places belong to this entry alone, and Fail looks faults up in them, so they must be set
    // before the first check can fail.
    places_ = &places;
    nesting_ = 0;
    std::vector<std::uint8_t> bytes;
    if (!entry.contains("type")) {
      bytes = Raw(entry, path);
    } else if (HasOwnForm(entry)) {
      bytes = OwnFormRecord(entry, path, 0);
    } else {
      // Created on first need: a document of bare bytes and own-form records does without it. It
      // is used again for later entries, hence the initWrite before each record.
      if (!top_) top_ = CreateComponent();
      Check(top_->initWrite(), entry, path);
      Record(top_.get(), entry, path, 0);
      bytes = WriteBuffer(top_.get());
    }
    out_.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

 private:
  // A record inside the one `writer` has open.
  void Record(ISTSLV3* writer, const Json& entry, const std::string& path, std::size_t depth) {
    Require(entry.is_object(), entry, path, "a record is an object");
    if (!entry.contains("type")) {
      // The enclosing record is open in the writer, so bytes made elsewhere go into its value area
      // as a block.
      SaveBlock(writer, Raw(entry, path), entry, path);
    } else if (HasOwnForm(entry)) {
      SaveBlock(writer, OwnFormRecord(entry, path, depth), entry, path);
    } else {
      Described(entry, path);
      Check(writer->startRecord(Field(entry, "type", path), SchemaOf(entry, path)), entry, path);
      // Each record settles the string form for its own values. A plain record inside one with
      // "string_length": true goes back to terminated strings, because the choice is not handed
      // down through Records.
      Content(writer, entry, path, depth, StringForm::kTerminated);
      Check(writer->endRecord(), entry, path);
    }
  }

  // Bytes that are no record the writer makes: a cut record, or what
  // stands where no record can.
  std::vector<std::uint8_t> Raw(const Json& entry, const std::string& path) {
    Require(entry.is_object(), entry, path, "a record is an object");
    for (const auto& [key, value] : entry.items()) {
      if (std::ranges::find(kRawKeys, key) != std::end(kRawKeys)) continue;
      const bool record_key = std::ranges::find(kRecordKeys, key) != std::end(kRecordKeys);
      // A key that belongs to records but not to bare bytes, such as "schema", suggests that
      // "type" was forgotten, so the message says that instead of calling the key unknown.
      Require(!record_key, entry, path,
              "the key \"type\" is missing: a record needs its \"type\", or is bytes alone");
      Unknown(key, value, path, kRecordKeys);
    }
    Informative(entry, path);
    Require(entry.contains("bytes"), entry, path,
            "the key \"bytes\" is missing: a record needs its \"type\", or is bytes alone");
    return BytesOf(entry, path);
  }

  // A header in another form than the writer's: its bytes made here, the
  // body by the component.
  std::vector<std::uint8_t> OwnFormRecord(const Json& entry, const std::string& path,
                                          std::size_t depth) {
    Described(entry, path);
    const std::uint16_t type = Field(entry, "type", path);
    const std::uint16_t schema = SchemaOf(entry, path);
    const bool string_length =
        entry.contains("string_length") && Flag(entry, "string_length", path);
    // One component for each level of own-form nesting. The body is encoded with depth + 1, so an
    // own-form record inside this one gets another component and leaves this half-written one
    // alone. For example, a top-level own-form record uses component 0 and one nested in it uses
    // component 1.
    ISTSLV3* writer = Scratch(depth);
    Check(writer->initWrite(), entry, path);
    // Type 0 and the default schema are placeholders: the header the component writes here is cut
    // off again below, and only the value area is kept.
    Check(writer->startRecord(0, wire::kDefaultSchema), entry, path);
    Content(writer, entry, path, depth + 1,
            string_length ? StringForm::kCounted : StringForm::kTerminated);
    Check(writer->endRecord(), entry, path);
    const std::vector<std::uint8_t> record = WriteBuffer(writer);
    // The size of the placeholder header, which is also where the value area starts. With a buffer
    // of 12 bytes and a header of 4, the new header gets length 8.
    const std::size_t body = wire::DecodeFrom(record).size;
    wire::RecordHeader header{type, schema, static_cast<std::uint32_t>(record.size() - body),
                              false};
    // Starts from the layout that fits the type, schema and length, so a form key that is absent
    // keeps the usual width; those present then override it one by one. The string-length flag is
    // set only after the layout has been chosen.
    wire::HeaderLayout layout = wire::HeaderLayout::For(header);
    header.string_length = string_length;
    if (entry.contains("schema_field"))
      layout.schema_size = Flag(entry, "schema_field", path) ? 2 : 0;
    if (entry.contains("two_word")) layout.type_size = Flag(entry, "two_word", path) ? 2 : 0;
    if (entry.contains("length_width")) {
      const Json& width = entry["length_width"];
      // The type is tested first, since the number may be read only from an unsigned value. A
      // width of 3 is refused here.
      const bool known = width.is_number_unsigned() &&
                         (width.get<std::uint64_t>() <= 2 || width.get<std::uint64_t>() == 4);
      Require(known, width, path, "length_width is 0, 1, 2 or 4");
      layout.length_size = width.get<std::uint8_t>();
    }
    std::uint8_t encoded[wire::kMaxHeaderSize];
    const std::size_t size = wire::EncodeAs(encoded, header, layout);
    // A size of 0 means the layout cannot carry these values, for instance when the forced length
    // field is too narrow for the body.
    Require(size != 0, entry, path, "no header of that form holds this type and length");
    std::vector<std::uint8_t> bytes(encoded, encoded + size);
    bytes.insert(bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(body), record.end());
    return bytes;
  }

  // The keys of a record with a type: known ones, each of its kind.
  void Described(const Json& entry, const std::string& path) {
    OnlyKeys(entry, path, kRecordKeys);
    Informative(entry, path);
    // Only checked to be hex text; the result is dropped, because the header is made anew from the
    // other keys.
    if (entry.contains("header")) BytesOf(entry, path, "header");
    if (entry.contains("length")) {
      // Checked for its range but not used: the length written follows from the content, so
      // editing the content needs no matching edit here.
      const Json& length = entry["length"];
      Require(length.is_number_unsigned() && length.get<std::uint64_t>() <= 0xFFFFFFFFu, length,
              path, "\"length\" is a number from 0 to 4294967295");
    }
  }

  // The value area: bytes, records or values.
  void Content(ISTSLV3* writer, const Json& entry, const std::string& path, std::size_t depth,
               StringForm strings) {
    // Each contains() counts as 0 or 1. A sum of 0 is allowed and leaves the value area empty.
    const int kinds =
        entry.contains("bytes") + entry.contains("records") + entry.contains("values");
    Require(kinds <= 1, entry, path, "a record holds bytes, records or values, one of them");
    if (entry.contains("bytes")) {
      SaveBlock(writer, BytesOf(entry, path), entry, path);
    } else if (entry.contains("records")) {
      Records(writer, entry["records"], path, depth);
    } else if (entry.contains("values")) {
      const Json& values = entry["values"];
      Require(values.is_array(), values, path, "\"values\" is an array");
      // Null when there is no schema or it does not know this type and schema number; the values
      // must then name their own forms.
      const RecordSchema* described =
          schema_ != nullptr ? schema_->Find(Field(entry, "type", path), SchemaOf(entry, path))
                             : nullptr;
      // The last schema item stands for all values beyond it: with 3 items, value 5 takes item
      // min(5, 2) = 2. An empty item list gives no item, which also keeps size() - 1 from wrapping
      // around.
      for (std::size_t i = 0; i < values.size(); ++i) {
        const SchemaItem* item = described != nullptr && !described->items.empty()
                                     ? &described->items[std::min(i, described->items.size() - 1)]
                                     : nullptr;
        Value(writer, values[i], item, path + ".values[" + std::to_string(i) + "]", depth, strings);
      }
    }
  }

  void Records(ISTSLV3* writer, const Json& records, const std::string& path, std::size_t depth) {
    Require(records.is_array(), records, path, "\"records\" is an array");
    // Counts every "records" array on the way down, whether it stands in a record, a value or a
    // list, and so bounds the recursion. A throw skips the decrement below, which is why TopLevel
    // sets the count back to 0.
    Require(nesting_ < kMaxNesting, records, path,
            "records nested deeper than " + std::to_string(kMaxNesting));
    ++nesting_;
    for (std::size_t i = 0; i < records.size(); ++i) {
      Record(writer, records[i], path + ".records[" + std::to_string(i) + "]", depth);
    }
    --nesting_;
  }

  // A value, or a counted list; `item` is what the schema says stands there.
  void Value(ISTSLV3* writer, const Json& entry, const SchemaItem* item, const std::string& path,
             std::size_t depth, StringForm strings) {
    Require(entry.is_object(), entry, path, "a value is an object");
    // A form in the entry outweighs the schema: where the schema expects a counted list, an entry
    // with "form": "long" is still read as a single value.
    const bool named_list = entry.contains("form") && entry["form"] == "list";
    if (named_list || (!entry.contains("form") && item != nullptr && item->count_form)) {
      List(writer, entry, item, path, depth, strings);
      return;
    }
    OnlyKeys(entry, path, kValueKeys);
    Informative(entry, path);
    std::optional<Form> form;
    if (entry.contains("form")) {
      form = FormAt(entry, "form", path);
    } else if (item != nullptr && !item->count_form) {
      form = item->form;
    }
    // Holds for an entry without any form too, so "records" needs the records form, either named
    // or from the schema.
    if (form != Form::kRecords && entry.contains("records")) {
      Unknown("records", entry["records"], path, kPlainValueKeys);
    }
    // Comes before the demand for a form, since bytes can be written back without knowing what
    // they mean.
    if (entry.contains("bytes")) {
      // The bytes as they stood; a value beside them only shows what they read as.
      Require(!entry.contains("records"), entry, path, "a value holds bytes or records, not both");
      SaveBlock(writer, BytesOf(entry, path), entry, path);
      return;
    }
    Require(form.has_value(), entry, path,
            "a value needs a \"form\", or a schema that describes its record");
    if (form == Form::kRecords) {
      if (entry.contains("value")) Unknown("value", entry["value"], path, kRecordsValueKeys);
      Require(entry.contains("records"), entry, path,
              "the key \"records\" is missing: records need \"records\": [...]");
      Records(writer, entry["records"], path, depth);
      return;
    }
    Require(form != Form::kBlock, entry, path,
            "the key \"bytes\" is missing: a block needs its \"bytes\"");
    Require(entry.contains("value"), entry, path,
            "the key \"value\" is missing: a value needs its \"value\"");
    try {
      Check(SaveExactValue(writer, *form, entry["value"], strings), entry, path);
    } catch (const ValueFault& fault) {
      // The fault names the node it arose at, which may lie inside the value, such as one member
      // of a rectangle; the path still names the value as a whole.
      Fail(fault.at(), path, fault.what());
    }
  }

  // A counted list: its count in its form, or as the bytes it stood in,
  // then its values or records as they are given; the count is not checked
  // against them, since a dump gives the items a record holds.
  void List(ISTSLV3* writer, const Json& entry, const SchemaItem* item, const std::string& path,
            std::size_t depth, StringForm strings) {
    OnlyKeys(entry, path, kListKeys);
    Informative(entry, path);
    std::optional<Form> count_form;
    if (entry.contains("count_form")) {
      count_form = FormAt(entry, "count_form", path);
    } else if (item != nullptr) {
      count_form = item->count_form;
    }
    // Needed even when "count_bytes" gives the count's bytes and the form plays no part in writing
    // them.
    Require(count_form.has_value(), entry, path,
            "a list needs a \"count_form\", or a schema that describes its record");
    constexpr Form kCountForms[] = {
        Form::kByte, Form::kChar,  Form::kSChar, Form::kShort,       Form::kUShort,
        Form::kLong, Form::kULong, Form::kEnum,  Form::kCompact8_16, Form::kCompact16_32};
    Require(std::ranges::find(kCountForms, *count_form) != std::end(kCountForms), entry, path,
            "a list's count is a whole number: byte, char, schar, short, ushort, long, ulong, "
            "enum, compact8_16 or compact16_32");
    // Exactly one: unlike a record, a list with neither is refused, so an empty list is written as
    // an empty array.
    Require(entry.contains("values") + entry.contains("records") == 1, entry, path,
            "a list holds \"values\" or \"records\", one of them");
    // These bytes outweigh "count", which is then not looked at.
    if (entry.contains("count_bytes")) {
      SaveBlock(writer, BytesOf(entry, path, "count_bytes"), entry, path);
    } else {
      Require(entry.contains("count"), entry, path,
              "the key \"count\" is missing: a list needs its \"count\"");
      try {
        Check(SaveExactValue(writer, *count_form, entry["count"], strings), entry, path);
      } catch (const ValueFault& fault) {
        Fail(fault.at(), path, fault.what());
      }
    }
    if (entry.contains("records")) {
      Records(writer, entry["records"], path, depth);
      return;
    }
    const Json& values = entry["values"];
    Require(values.is_array(), values, path, "\"values\" is an array");
    // Describes one item of the list. Its count_form is left unset on purpose: with it, Value
    // would take each item that names no form for another counted list.
    SchemaItem each;
    if (item != nullptr) {
      each.form = item->form;
      each.count = item->count;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      Value(writer, values[i], item != nullptr ? &each : nullptr,
            path + ".values[" + std::to_string(i) + "]", depth, strings);
    }
  }

  // The keys that only describe: each of the kind a dump writes.
  void Informative(const Json& entry, const std::string& path) {
    if (entry.contains("offset")) {
      Require(entry["offset"].is_number_unsigned(), entry["offset"], path,
              "\"offset\" is a number from 0 on");
    }
    for (const char* key : {"name", "problem"}) {
      if (entry.contains(key)) {
        Require(entry[key].is_string(), entry[key], path, std::string("\"") + key + "\" is text");
      }
    }
  }

  // Grows as deeper levels turn up. Growing the vector may move the ComPtrs but not the components
  // they hold, so pointers that outer levels got from here stay good.
  ISTSLV3* Scratch(std::size_t depth) {
    while (scratch_.size() <= depth) scratch_.push_back(CreateComponent());
    return scratch_[depth].get();
  }

  static bool HasOwnForm(const Json& entry) {
    for (std::string_view key : kFormKeys) {
      if (entry.contains(key)) return true;
    }
    return false;
  }

  // The key must be present; callers test for it first. Text that is not hex is refused with the
  // same message as a value that is not text.
  std::vector<std::uint8_t> BytesOf(const Json& entry, const std::string& path,
                                    const char* key = "bytes") {
    const Json& text = entry[key];
    const std::string expected = std::string("\"") + key + "\" is hex text such as \"40 05 01\"";
    Require(text.is_string(), text, path, expected);
    auto bytes = ParseHex(text.get<std::string>());
    Require(bytes.has_value(), text, path, expected);
    return std::move(*bytes);
  }

  // Takes the bytes by value because saveBlock wants a pointer to non-const. Empty bytes write
  // nothing and are no error.
  void SaveBlock(ISTSLV3* writer, std::vector<std::uint8_t> bytes, const Json& entry,
                 const std::string& path) {
    if (bytes.empty()) return;
    Check(writer->saveBlock(bytes.data(), static_cast<ULONG>(bytes.size())), entry, path);
  }

  // Negative numbers and fractions fail the unsigned test, and 65536 fails the range, so the
  // narrowing below loses nothing.
  std::uint16_t Field(const Json& entry, const char* key, const std::string& path) {
    const std::string expected = std::string("\"") + key + "\" is a number from 0 to 65535";
    Require(entry.contains(key), entry, path, expected);
    const Json& value = entry[key];
    Require(value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFF, value, path,
            expected);
    return value.get<std::uint16_t>();
  }

  std::uint16_t SchemaOf(const Json& entry, const std::string& path) {
    return entry.contains("schema") ? Field(entry, "schema", path) : wire::kDefaultSchema;
  }

  bool Flag(const Json& entry, const char* key, const std::string& path) {
    const Json& value = entry[key];
    Require(value.is_boolean(), value, path, std::string("\"") + key + "\" is true or false");
    return value.get<bool>();
  }

  // Refuses any key of the entry that is not one of `known`.
  void OnlyKeys(const Json& entry, const std::string& path, Keys known) {
    for (const auto& [key, value] : entry.items()) {
      if (std::ranges::find(known, key) == known.end()) Unknown(key, value, path, known);
    }
  }

  // The form named by the entry's key.
  Form FormAt(const Json& entry, const char* key, const std::string& path) {
    const Json& name = entry[key];
    Require(name.is_string(), name, path, std::string("\"") + key + "\" is the name of a form");
    const std::optional<Form> form = FormNamed(name.get<std::string>());
    Require(form.has_value(), name, path, "no such form: " + name.get<std::string>());
    return *form;
  }

  // Points at the value of the offending key rather than at the entry, so that the reported place
  // is the key's own.
  void Unknown(const std::string& key, const Json& value, const std::string& path, Keys known) {
    Fail(value, path, "unknown key \"" + key + "\"; known here: " + Listed(known));
  }

  // The message is built before the call even when the condition holds, so its expression must be
  // valid in both cases.
  void Require(bool condition, const Json& at, const std::string& path, const std::string& what) {
    if (!condition) Fail(at, path, what);
  }

  void Check(HRESULT hr, const Json& at, const std::string& path) {
    if (FAILED(hr)) Fail(at, path, "the component failed: " + DescribeHresult(hr));
  }

  // The one place where an EncodeError with a position is made; Require, Check and Unknown all end
  // here.
  [[noreturn]] void Fail(const Json& at, const std::string& path, const std::string& what) {
    throw EncodeError(Describe(places_->Of(at)) + ": " + path + ": " + what);
  }

  // May be null; then each value and list has to name its own form, unless it gives its bytes.
  const Schema* schema_;
  std::ostream& out_;
  // Not owned; good only while the TopLevel call that set it is running.
  const RecordPlaces* places_ = nullptr;
  ComPtr<ISTSLV3> top_;
  std::vector<ComPtr<ISTSLV3>> scratch_;  // one for each level of own-form records
  std::size_t nesting_ = 0;
};

}  // namespace

// Faults of the JSON reader and of the component are turned into EncodeError, so that callers have
// one type to catch. The nesting limit is given to the reader as well as being kept by the
// encoder.
void Encode(std::istream& json, const Schema* schema, std::ostream& out) {
  Encoder encoder(schema, out);
  try {
    ReadJsonRecords(json, kMaxNesting,
                    [&](const Json& record, std::size_t index, const RecordPlaces& places) {
                      encoder.TopLevel(record, "records[" + std::to_string(index) + "]", places);
                    });
  } catch (const JsonRecordsError& error) {
    throw EncodeError(error.what());
  } catch (const ComponentError& error) {
    throw EncodeError(error.what());
  }
}

// Goes through text so that both overloads share one path. Lines and columns in errors therefore
// refer to this compact text, not to the file the document was parsed from.
void Encode(const Json& document, const Schema* schema, std::ostream& out) {
  std::istringstream text(document.dump());
  Encode(text, schema, out);
}

}  // namespace tslv::inspect
