// The dump engine of the tslv tool and its way back, both ways round.
//
// Bytes to JSON: any bytes, with or without a schema of any text, dumped as
// text and as JSON. The two dumps must find the same problems, and the JSON
// must give back the bytes through the encoder, whatever they hold.
//
// JSON to bytes: data that begins with { taken as JSON text and encoded
// with that schema. A refusal is an EncodeError and nothing else. What
// encodes is dumped with a schema made from the JSON, so that each value is
// read in the form the JSON gave it; that dump must encode to the same bytes
// again and give the same values, record by record from the top level:
//   - the same type and schema (the default one where none is given), and
//     header form: string-length flag, schema field, length width, two-word
//     type, each as given or else as the writer lays it out;
//   - as many values, each of the same form and the same value as
//     nlohmann-json compares them (keys in any order, 1 equal to 1.0), a
//     block the same bytes, no text the empty text in the terminated form.
//     What only describes is left out: offsets, names, problems, the bytes
//     the dump shows beside a value, and blocks of no bytes;
//   - nested records the same, one by one; bytes given for a record's
//     content the same bytes as the dump's record holds.
// A level that holds bytes alone (an entry with no type) is compared only
// as the whole file's bytes, as the dump finds its own records in them;
// so is the content of a record no schema can describe as the JSON gives
// it: a value given by its bytes, records before another value, or another
// record of its type and schema with other forms.
//
// Input: a byte (mod 256) counting the schema's text, that text, then the
// data: JSON to encode where it begins with {, else bytes to dump.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/wire/format.h>
#include <tslv/wire/header.h>

#include "fuzz/fuzz_check.h"
#include "tools/inspect/dump.h"
#include "tools/inspect/encode.h"
#include "tools/inspect/hex.h"
#include "tools/inspect/schema.h"

namespace {

using namespace tslv::inspect;
namespace wire = tslv::wire;
using tslv::fuzz::PrintHex;

// Objects compare whatever the order of their keys.
using Plain = nlohmann::json;

// The dump shows records nested deeper than this as their bytes.
constexpr std::size_t kDumpDepth = 200;

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::ranges::equal(a, b);
}

// The bytes of JSON that encodes without fault.
std::string Encoded(const std::string& json, const Schema* schema) {
  std::istringstream document(json);
  std::ostringstream encoded;
  try {
    Encode(document, schema, encoded);
  } catch (const EncodeError& error) {
    FUZZ_CHECK(false, "the dump's JSON does not encode: " << error.what());
  }
  return encoded.str();
}

std::vector<std::uint8_t> HexBytes(const Plain& text) {
  std::optional<std::vector<std::uint8_t>> bytes = ParseHex(text.get<std::string>());
  FUZZ_CHECK(bytes.has_value(), "not hex: " << text.dump());
  return std::move(*bytes);
}

std::uint16_t SchemaOf(const Plain& record) {
  return record.contains("schema") ? record["schema"].get<std::uint16_t>() : wire::kDefaultSchema;
}

bool Typed(const Plain& records) {
  return std::ranges::all_of(records, [](const Plain& r) { return r.contains("type"); });
}

// The records' JSON, a member of a record or a value; none is no records.
const Plain& Member(const Plain& entry, const char* key) {
  static const Plain kNone = Plain::array();
  return entry.contains(key) ? entry[key] : kNone;
}

// The form of the value at `index`, as the encoder takes it: its own, or
// the schema's for that place.
std::optional<Form> FormOf(const Plain& value, std::size_t index, const RecordSchema* described) {
  if (value.contains("form")) return FormNamed(value["form"].get<std::string>());
  if (described == nullptr || described->items.empty()) return std::nullopt;
  return described->items[std::min(index, described->items.size() - 1)].form;
}

bool EmptyBlock(const Plain& value, std::optional<Form> form) {
  return form == Form::kBlock && HexBytes(value["bytes"]).empty();
}

// The schema that reads every record of the JSON as it gives its values:
// one entry a type and schema, left out where two records of them differ.
class OwnSchema {
 public:
  OwnSchema(const Plain& records, const Schema* given) : given_(given) {
    Visit(records);
    for (const auto& [key, items] : shapes_) {
      if (!items) continue;
      RecordSchema record;
      record.type = key.first;
      record.schema = key.second;
      record.items = *items;
      schema_.records.push_back(std::move(record));
    }
  }

  const Schema& schema() const { return schema_; }
  bool Describes(const Plain& record) const {
    return schema_.Find(record["type"].get<std::uint16_t>(), SchemaOf(record)) != nullptr;
  }
  const RecordSchema* Given(const Plain& record) const {
    return given_ != nullptr ? given_->Find(record["type"].get<std::uint16_t>(), SchemaOf(record))
                             : nullptr;
  }

 private:
  using Key = std::pair<std::uint16_t, std::uint16_t>;
  using Items = std::optional<std::vector<SchemaItem>>;

  void Visit(const Plain& records) {
    for (const Plain& record : records) {
      if (!record.contains("type")) continue;
      const Key key{record["type"].get<std::uint16_t>(), SchemaOf(record)};
      const Items items = Shape(record);
      const auto [at, added] = shapes_.emplace(key, items);
      if (!added && !Alike(at->second, items)) at->second.reset();
      Visit(Member(record, "records"));
      for (const Plain& value : Member(record, "values")) Visit(Member(value, "records"));
    }
  }

  // The schema's items for the record's values; none where it has no
  // values or no schema can describe them.
  Items Shape(const Plain& record) const {
    if (!record.contains("values")) return std::nullopt;
    const Plain& values = record["values"];
    const RecordSchema* given = Given(record);
    std::vector<SchemaItem> items;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Plain& value = values[i];
      const std::optional<Form> form = FormOf(value, i, given);
      if (!form) return std::nullopt;  // given by its bytes, with no form
      SchemaItem item;
      item.form = *form;
      if (form == Form::kBlock) {
        item.count = static_cast<std::uint32_t>(HexBytes(value["bytes"]).size());
        if (item.count == 0) continue;
      } else if (value.contains("bytes")) {
        return std::nullopt;  // bytes that may read as another value, or none
      } else if (form == Form::kRecords && i + 1 != values.size()) {
        return std::nullopt;  // records take the rest of the record
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  static bool Alike(const Items& a, const Items& b) {
    if (!a || !b || a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
      if ((*a)[i].form != (*b)[i].form || (*a)[i].count != (*b)[i].count) return false;
    }
    return true;
  }

  const Schema* given_;
  std::map<Key, Items> shapes_;
  Schema schema_;
};

// The JSON given against the JSON of the dump of what it encodes to.
class SameValues {
 public:
  SameValues(const OwnSchema& own, std::span<const std::uint8_t> encoded)
      : own_(own), note_("\nencoded: " + Hex(encoded)) {}

  void Records(const Plain& given, const Plain& dumped, const std::string& path,
               std::size_t level) {
    if (!Typed(given)) return;
    FUZZ_CHECK(given.size() == dumped.size(), path << ": " << given.size() << " records given, "
                                                   << dumped.size() << " dumped" << note_);
    for (std::size_t i = 0; i < given.size(); ++i) {
      Record(given[i], dumped[i], path + "[" + std::to_string(i) + "]", level);
    }
  }

 private:
  void Record(const Plain& given, const Plain& dumped, const std::string& path, std::size_t level) {
    FUZZ_CHECK(dumped.contains("type"),
               path << ": dumped as bytes alone: " << dumped.dump() << note_);
    Same(given["type"], dumped["type"], path + ".type");
    Same(SchemaOf(given), dumped["schema"], path + ".schema");
    const wire::HeaderLayout writer = wire::HeaderLayout::For(
        {dumped["type"].get<std::uint16_t>(), dumped["schema"].get<std::uint16_t>(),
         dumped["length"].get<std::uint32_t>()});
    Same(Layout(given, writer), Layout(dumped, writer), path + " header");
    const bool terminated = !Layout(given, writer)["string_length"].get<bool>();
    if (given.contains("values")) {
      if (!own_.Describes(given)) return;
      FUZZ_CHECK(!dumped.contains("bytes") && !dumped.contains("records"),
                 path << ": values given, dumped as " << dumped.dump() << note_);
      Values(given, Member(dumped, "values"), terminated, path + ".values", level);
    } else if (given.contains("records")) {
      if (!Typed(given["records"])) return;
      if (dumped.contains("bytes") && level + 1 >= kDumpDepth) return;
      FUZZ_CHECK(!dumped.contains("bytes") && !dumped.contains("values"),
                 path << ": records given, dumped as " << dumped.dump() << note_);
      Records(given["records"], Member(dumped, "records"), path + ".records", level + 1);
    } else {
      const std::vector<std::uint8_t> bytes =
          given.contains("bytes") ? HexBytes(given["bytes"]) : std::vector<std::uint8_t>();
      Plain alone = {{"records", Plain::array()}};
      alone["records"].push_back(dumped);
      const std::string whole = Encoded(alone.dump(), nullptr);
      const std::size_t header = HexBytes(dumped["header"]).size();
      FUZZ_CHECK(whole.size() >= header, path << ": the dump's record encodes to less than its "
                                              << "header: " << dumped.dump() << note_);
      FUZZ_CHECK(SameBytes(bytes, AsBytes(whole).subspan(header)),
                 path << ": other bytes than given: " << dumped.dump() << note_);
    }
  }

  void Values(const Plain& record, const Plain& dumped, bool terminated, const std::string& path,
              std::size_t level) {
    const Plain& values = record["values"];
    const RecordSchema* given = own_.Given(record);
    std::size_t at = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::optional<Form> form = FormOf(values[i], i, given);
      if (EmptyBlock(values[i], form)) continue;
      const std::string place = path + "[" + std::to_string(i) + "]";
      FUZZ_CHECK(at < dumped.size(), place << ": given, not dumped" << note_);
      const Plain& back = dumped[at++];
      Same(std::string(FormName(*form)), back["form"], place + ".form");
      if (form == Form::kRecords) {
        if (!back.contains("records") && level + 1 >= kDumpDepth) continue;
        FUZZ_CHECK(back.contains("records"),
                   place << ": records given, dumped as " << back.dump() << note_);
        Records(values[i]["records"], back["records"], place + ".records", level + 1);
      } else if (form == Form::kBlock) {
        Same(Hex(HexBytes(values[i]["bytes"])), Hex(HexBytes(back["bytes"])), place + ".bytes");
      } else {
        FUZZ_CHECK(back.contains("value"), place << ": dumped as " << back.dump() << note_);
        Same(Text(values[i]["value"], *form, terminated), Text(back["value"], *form, terminated),
             place + ".value");
      }
    }
    FUZZ_CHECK(at == dumped.size(), path << ": more dumped than given: " << dumped.dump() << note_);
  }

  // In the terminated form no text and the empty text are the same byte.
  static Plain Text(const Plain& value, Form form, bool terminated) {
    if (form == Form::kString && terminated && value.is_null()) return "";
    return value;
  }

  // The header's form, as given or as the writer lays it out.
  static Plain Layout(const Plain& record, const wire::HeaderLayout& writer) {
    const auto flag = [&](const char* key, bool otherwise) {
      return record.contains(key) ? record[key].get<bool>() : otherwise;
    };
    return {{"string_length", flag("string_length", false)},
            {"schema_field", flag("schema_field", writer.schema_size != 0)},
            {"two_word", flag("two_word", writer.type_size != 0)},
            {"length_width",
             record.contains("length_width") ? record["length_width"] : Plain(writer.length_size)}};
  }

  void Same(const Plain& given, const Plain& dumped, const std::string& path) {
    FUZZ_CHECK(given == dumped,
               path << ": given " << given.dump() << ", dumped " << dumped.dump() << note_);
  }

  const OwnSchema& own_;
  const std::string note_;  // for the report of a difference
};

void BytesToJson(std::span<const std::uint8_t> bytes, const Schema* schema) {
  DumpOptions options;
  options.schema = schema;
  std::ostringstream text;
  const std::size_t text_problems = DumpBytes(bytes, options, text);
  options.format = DumpFormat::kJson;
  std::ostringstream json;
  const std::size_t json_problems = DumpBytes(bytes, options, json);
  FUZZ_CHECK(text_problems == json_problems,
             "the text dump found " << text_problems << " problems, the JSON " << json_problems);
  const std::string back = Encoded(json.str(), nullptr);
  if (!SameBytes(bytes, AsBytes(back))) PrintHex("encoded back", AsBytes(back));
  FUZZ_CHECK(SameBytes(bytes, AsBytes(back)), "dump then encode gave other bytes");
}

void JsonToBytes(std::span<const std::uint8_t> data, const Schema* schema) {
  const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
  std::istringstream document(text);
  std::ostringstream encoded;
  try {
    Encode(document, schema, encoded);
  } catch (const EncodeError& error) {
    // Refused as it should be, saying where.
    const std::string_view what = error.what();
    FUZZ_CHECK(what.starts_with("line ") && what.find(", column ") != std::string_view::npos,
               "a refusal that does not begin with its line and column: " << what);
    return;
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, "refused with another exception than EncodeError: " << error.what());
  }
  Plain given;
  try {
    given = Plain::parse(text);
  } catch (const Plain::exception& error) {
    FUZZ_CHECK(false, "encoded text that is no JSON: " << error.what());
  }
  const std::string bytes = encoded.str();
  const OwnSchema own(given["records"], schema);
  DumpOptions options;
  options.schema = &own.schema();
  options.format = DumpFormat::kJson;
  std::ostringstream json;
  DumpBytes(AsBytes(bytes), options, json);
  const std::string again = Encoded(json.str(), nullptr);
  if (!SameBytes(AsBytes(bytes), AsBytes(again))) {
    PrintHex("encoded", AsBytes(bytes));
    PrintHex("its dump encoded", AsBytes(again));
  }
  FUZZ_CHECK(SameBytes(AsBytes(bytes), AsBytes(again)), "the dump of the encoded JSON encodes "
                                                            << "to other bytes: " << json.str());
  SameValues(own, AsBytes(bytes))
      .Records(given["records"], Plain::parse(json.str())["records"], "records", 0);
}

}  // namespace

#ifdef TSLV_LIBFUZZER
// JSON mutated byte by byte is seldom JSON any more, so that the fuzzer
// would rarely get past the parser: a JSON input is mostly changed as a
// document instead, one member or element at a time.
namespace {

constexpr const char* kKeys[] = {
    "records",      "type",         "schema",   "values", "form",
    "value",        "bytes",        "name",     "offset", "string_length",
    "schema_field", "length_width", "two_word", "x",      "y",
    "cx",           "cy",           "left",     "top",    "right",
    "bottom"};
constexpr std::int64_t kWholes[] = {
    0,          1,           -1,          127,        128,        255,
    256,        32767,       32768,       65535,      65536,      2147483647,
    2147483648, -2147483648, -2147483649, 4294967295, 4294967296, 9007199254740993};
constexpr double kFractions[] = {0.5, -0.0, 1e-310, 1e308};
constexpr std::string_view kTexts[] = {"",
                                       "A",
                                       "\xC3\xA9",
                                       "2026-12-22",
                                       "0001-01-01",
                                       "-4713-11-24",
                                       "23:59:59",
                                       "1899-12-30T00:00:00",
                                       "00 FF",
                                       "40 05 01 41",
                                       std::string_view("A\0B", 3)};

class JsonMutator {
 public:
  explicit JsonMutator(unsigned salt) : random_(salt) {}

  void Mutate(Json& document) {
    std::vector<Json*> nodes;
    Collect(document, nodes);
    Json& node = *nodes[Below(nodes.size())];
    switch (Below(6)) {
      case 0:
        node = Scalar();
        return;
      case 1:
        node = *nodes[Below(nodes.size())];  // a copy of another part
        return;
      default:
        break;
    }
    if (node.is_array() && !node.empty()) {
      const std::size_t i = Below(node.size());
      if (Below(2) == 0) {
        node.erase(i);
      } else {
        node.insert(node.begin() + static_cast<std::ptrdiff_t>(Below(node.size() + 1)), node[i]);
      }
    } else if (node.is_object()) {
      if (!node.empty() && Below(2) == 0) {
        node.erase(std::next(node.begin(), static_cast<std::ptrdiff_t>(Below(node.size()))));
      } else {
        node[kKeys[Below(std::size(kKeys))]] = Scalar();
      }
    } else if (node.is_number_float()) {
      node = node.get<double>() * static_cast<double>(Below(5)) - 2;
    } else if (node.is_number()) {
      node = Below(2) == 0 ? kWholes[Below(std::size(kWholes))]
                           : node.get<std::int64_t>() + static_cast<std::int64_t>(Below(5)) - 2;
    } else if (node.is_string()) {
      node = Below(2) == 0 ? std::string(kTexts[Below(std::size(kTexts))]) : FormText();
    } else if (node.is_boolean()) {
      node = !node.get<bool>();
    } else {
      node = Scalar();
    }
  }

 private:
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

  Json Scalar() {
    switch (Below(5)) {
      case 0:
        return Below(4) == 0 ? Json(kFractions[Below(std::size(kFractions))])
                             : Json(kWholes[Below(std::size(kWholes))]);
      case 1:
        return std::string(kTexts[Below(std::size(kTexts))]);
      case 2:
        return FormText();
      case 3:
        return Below(2) == 0;
      default:
        return nullptr;
    }
  }

  std::string FormText() {
    return std::string(FormName(static_cast<Form>(Below(static_cast<int>(Form::kRecords) + 1))));
  }

  static void Collect(Json& node, std::vector<Json*>& nodes) {
    nodes.push_back(&node);
    if (node.is_structured()) {
      for (Json& inner : node) Collect(inner, nodes);
    }
  }

  std::mt19937 random_;
};

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned salt) {
  tslv::fuzz::FuzzInput in(data, size);
  const std::size_t prefix = 1 + in.Bytes(in.Byte()).size();
  const std::span<const std::uint8_t> rest = in.Rest();
  if (salt % 4 != 0 && !rest.empty() && rest.front() == '{') {
    Json document = Json::parse(rest.begin(), rest.end(), nullptr, false);
    if (!document.is_discarded()) {
      JsonMutator(salt).Mutate(document);
      const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);
      if (!text.empty() && text.front() == '{' && prefix + text.size() <= max_size) {
        std::copy(text.begin(), text.end(), data + prefix);
        return prefix + text.size();
      }
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  const std::span<const std::uint8_t> schema_text = in.Bytes(in.Byte());
  const std::span<const std::uint8_t> rest = in.Rest();

  std::optional<Schema> schema;
  try {
    schema = ParseSchema(
        std::string_view(reinterpret_cast<const char*>(schema_text.data()), schema_text.size()));
  } catch (const SchemaError&) {
    // A text that is no schema: the dump goes without one.
  }
  // Each way on its own inputs, so that the fuzzer keeps JSON for what the
  // encoder does with it, not for what its text dumps as. A first header
  // byte of 7B is left to later records.
  if (!rest.empty() && rest.front() == '{') {
    JsonToBytes(rest, schema ? &*schema : nullptr);
  } else {
    BytesToJson(rest, schema ? &*schema : nullptr);
  }
  return 0;
}
