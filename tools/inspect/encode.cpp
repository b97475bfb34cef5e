#include "tools/inspect/encode.h"

#include <vector>

#include <tslv/hresult_text.h>
#include <tslv/wire/header.h>

#include "tools/inspect/component.h"
#include "tools/inspect/hex.h"

namespace tslv::inspect {
namespace {

constexpr const char* kFormKeys[] = {"string_length", "schema_field", "length_width", "two_word"};
// More than a dump writes (it shows records below 200 levels as bytes);
// the encoder recurses once per level.
constexpr std::size_t kMaxNesting = 256;

class Encoder {
 public:
  Encoder(const Schema* schema, std::ostream& out) : schema_(schema), out_(out) {}

  void Document(const Json& document) {
    if (!document.is_object() || !document.contains("records") || !document["records"].is_array()) {
      throw EncodeError("the document is no dump: it needs \"records\": [...]");
    }
    const Json& records = document["records"];
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::string path = "records[" + std::to_string(i) + "]";
      TopLevel(records[i], path);
    }
  }

 private:
  // A record at the top level is written alone, so memory holds one at a time.
  void TopLevel(const Json& entry, const std::string& path) {
    Require(entry.is_object(), path, "a record is an object");
    std::vector<std::uint8_t> bytes;
    if (!entry.contains("type")) {
      bytes = BytesOf(entry, path);
    } else if (HasOwnForm(entry)) {
      bytes = OwnFormRecord(entry, path, 0);
    } else {
      if (!top_) top_ = CreateComponent();
      Check(top_->initWrite(), path);
      Record(top_.get(), entry, path, 0);
      bytes = WriteBuffer(top_.get());
    }
    out_.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // A record inside the one `writer` has open.
  void Record(ISTSLV3* writer, const Json& entry, const std::string& path, std::size_t depth) {
    Require(entry.is_object(), path, "a record is an object");
    if (!entry.contains("type")) {
      SaveBlock(writer, BytesOf(entry, path), path);
    } else if (HasOwnForm(entry)) {
      SaveBlock(writer, OwnFormRecord(entry, path, depth), path);
    } else {
      Check(writer->startRecord(Field(entry, "type", path), SchemaOf(entry, path)), path);
      Content(writer, entry, path, depth);
      Check(writer->endRecord(), path);
    }
  }

  // A header in another form than the writer's: its bytes made here, the
  // body by the component.
  std::vector<std::uint8_t> OwnFormRecord(const Json& entry, const std::string& path,
                                          std::size_t depth) {
    const std::uint16_t type = Field(entry, "type", path);
    const std::uint16_t schema = SchemaOf(entry, path);
    ISTSLV3* writer = Scratch(depth);
    Check(writer->initWrite(), path);
    Check(writer->startRecord(0, wire::kDefaultSchema), path);
    Content(writer, entry, path, depth + 1);
    Check(writer->endRecord(), path);
    const std::vector<std::uint8_t> record = WriteBuffer(writer);
    const std::size_t body = wire::DecodeFrom(record).size;
    wire::RecordHeader header{type, schema, static_cast<std::uint32_t>(record.size() - body),
                              false};
    wire::HeaderLayout layout = wire::HeaderLayout::For(header);
    if (entry.contains("string_length")) header.string_length = Flag(entry, "string_length", path);
    if (entry.contains("schema_field"))
      layout.schema_size = Flag(entry, "schema_field", path) ? 2 : 0;
    if (entry.contains("two_word")) layout.type_size = Flag(entry, "two_word", path) ? 2 : 0;
    if (entry.contains("length_width")) {
      const Json& width = entry["length_width"];
      Require(width.is_number_unsigned() && width.get<unsigned>() <= 4, path,
              "length_width is 0, 1, 2 or 4");
      layout.length_size = width.get<std::uint8_t>();
    }
    std::uint8_t encoded[wire::kMaxHeaderSize];
    const std::size_t size = wire::EncodeAs(encoded, header, layout);
    Require(size != 0, path, "no header of that form holds this type and length");
    std::vector<std::uint8_t> bytes(encoded, encoded + size);
    bytes.insert(bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(body), record.end());
    return bytes;
  }

  // The value area: bytes, records or values.
  void Content(ISTSLV3* writer, const Json& entry, const std::string& path, std::size_t depth) {
    const int kinds =
        entry.contains("bytes") + entry.contains("records") + entry.contains("values");
    Require(kinds <= 1, path, "a record holds bytes, records or values, one of them");
    if (entry.contains("bytes")) {
      SaveBlock(writer, BytesOf(entry, path), path);
    } else if (entry.contains("records")) {
      Records(writer, entry["records"], path, depth);
    } else if (entry.contains("values")) {
      const Json& values = entry["values"];
      Require(values.is_array(), path, "\"values\" is an array");
      const RecordSchema* described =
          schema_ != nullptr ? schema_->Find(Field(entry, "type", path), SchemaOf(entry, path))
                             : nullptr;
      for (std::size_t i = 0; i < values.size(); ++i) {
        Value(writer, values[i], described, i, path + ".values[" + std::to_string(i) + "]", depth);
      }
    }
  }

  void Records(ISTSLV3* writer, const Json& records, const std::string& path, std::size_t depth) {
    Require(records.is_array(), path, "\"records\" is an array");
    Require(nesting_ < kMaxNesting, path,
            "records nested deeper than " + std::to_string(kMaxNesting));
    ++nesting_;
    for (std::size_t i = 0; i < records.size(); ++i) {
      Record(writer, records[i], path + ".records[" + std::to_string(i) + "]", depth);
    }
    --nesting_;
  }

  void Value(ISTSLV3* writer, const Json& entry, const RecordSchema* described, std::size_t index,
             const std::string& path, std::size_t depth) {
    Require(entry.is_object(), path, "a value is an object");
    if (entry.contains("bytes")) {
      SaveBlock(writer, BytesOf(entry, path), path);
      return;
    }
    Form form = Form::kBlock;
    if (entry.contains("form")) {
      Require(entry["form"].is_string(), path, "\"form\" is the name of a form");
      const auto named = FormNamed(entry["form"].get<std::string>());
      Require(named.has_value(), path, "no such form: " + entry["form"].get<std::string>());
      form = *named;
    } else {
      Require(described != nullptr && !described->items.empty(), path,
              "a value needs a \"form\", or a schema that describes its record");
      form = described->items[std::min(index, described->items.size() - 1)].form;
    }
    if (form == Form::kRecords) {
      Require(entry.contains("records"), path, "records need \"records\": [...]");
      Records(writer, entry["records"], path, depth);
      return;
    }
    Require(form != Form::kBlock, path, "a block needs its \"bytes\"");
    Require(entry.contains("value"), path, "a value needs its \"value\"");
    try {
      Check(SaveValue(writer, form, entry["value"]), path);
    } catch (const ValueError& error) {
      throw EncodeError(path + ": " + error.what());
    }
  }

  ISTSLV3* Scratch(std::size_t depth) {
    while (scratch_.size() <= depth) scratch_.push_back(CreateComponent());
    return scratch_[depth].get();
  }

  static bool HasOwnForm(const Json& entry) {
    for (const char* key : kFormKeys) {
      if (entry.contains(key)) return true;
    }
    return false;
  }

  static std::vector<std::uint8_t> BytesOf(const Json& entry, const std::string& path) {
    Require(entry.contains("bytes") && entry["bytes"].is_string(), path,
            "\"bytes\" is hex text such as \"40 05 01\"");
    auto bytes = ParseHex(entry["bytes"].get<std::string>());
    Require(bytes.has_value(), path, "\"bytes\" is hex text such as \"40 05 01\"");
    return std::move(*bytes);
  }

  static void SaveBlock(ISTSLV3* writer, std::vector<std::uint8_t> bytes, const std::string& path) {
    if (bytes.empty()) return;
    Check(writer->saveBlock(bytes.data(), static_cast<ULONG>(bytes.size())), path);
  }

  static std::uint16_t Field(const Json& entry, const char* key, const std::string& path) {
    Require(entry.contains(key) && entry[key].is_number_unsigned() &&
                entry[key].get<std::uint64_t>() <= 0xFFFF,
            path, std::string("\"") + key + "\" is a number from 0 to 65535");
    return entry[key].get<std::uint16_t>();
  }

  static std::uint16_t SchemaOf(const Json& entry, const std::string& path) {
    return entry.contains("schema") ? Field(entry, "schema", path) : wire::kDefaultSchema;
  }

  static bool Flag(const Json& entry, const char* key, const std::string& path) {
    Require(entry[key].is_boolean(), path, std::string("\"") + key + "\" is true or false");
    return entry[key].get<bool>();
  }

  static void Require(bool condition, const std::string& path, const std::string& what) {
    if (!condition) throw EncodeError(path + ": " + what);
  }

  static void Check(HRESULT hr, const std::string& path) {
    if (FAILED(hr)) throw EncodeError(path + ": the component failed: " + DescribeHresult(hr));
  }

  const Schema* schema_;
  std::ostream& out_;
  ComPtr<ISTSLV3> top_;
  std::vector<ComPtr<ISTSLV3>> scratch_;  // one for each level of own-form records
  std::size_t nesting_ = 0;
};

}  // namespace

void Encode(const Json& document, const Schema* schema, std::ostream& out) {
  try {
    Encoder(schema, out).Document(document);
  } catch (const ComponentError& error) {
    throw EncodeError(error.what());
  }
}

void Encode(std::istream& json, const Schema* schema, std::ostream& out) {
  Json document;
  try {
    document = Json::parse(json);
  } catch (const Json::exception& error) {
    throw EncodeError(std::string("not JSON: ") + error.what());
  }
  Encode(document, schema, out);
}

}  // namespace tslv::inspect
