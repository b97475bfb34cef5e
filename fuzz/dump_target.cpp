// The dump engine of the tslv tool: any bytes, with or without a schema of
// any text, dumped as text and as JSON. The two dumps must find the same
// problems, and the JSON must give back the bytes through the encoder,
// whatever they hold.
//
// Input: a byte (mod 256) counting the schema's text, that text, then the
// data.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/inspect/dump.h"
#include "tools/inspect/encode.h"
#include "tools/inspect/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  using namespace tslv::inspect;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  const std::span<const std::uint8_t> schema_text = in.Bytes(in.Byte());
  const std::span<const std::uint8_t> bytes = in.Rest();

  std::optional<Schema> schema;
  try {
    schema = ParseSchema(
        std::string_view(reinterpret_cast<const char*>(schema_text.data()), schema_text.size()));
  } catch (const SchemaError&) {
    // A text that is no schema: the dump goes without one.
  }

  DumpOptions options;
  options.schema = schema ? &*schema : nullptr;
  std::ostringstream text;
  const std::size_t text_problems = DumpBytes(bytes, options, text);
  options.format = DumpFormat::kJson;
  std::ostringstream json;
  const std::size_t json_problems = DumpBytes(bytes, options, json);
  FUZZ_CHECK(text_problems == json_problems,
             "the text dump found " << text_problems << " problems, the JSON " << json_problems);

  std::istringstream document(json.str());
  std::ostringstream encoded;
  try {
    Encode(document, nullptr, encoded);
  } catch (const EncodeError& error) {
    FUZZ_CHECK(false, "the dump's JSON does not encode: " << error.what());
  }
  const std::string back = encoded.str();
  const bool same =
      back.size() == bytes.size() &&
      std::equal(bytes.begin(), bytes.end(), back.begin(),
                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  if (!same) {
    PrintHex("encoded back", {reinterpret_cast<const std::uint8_t*>(back.data()), back.size()});
  }
  FUZZ_CHECK(same, "dump then encode gave other bytes");
  return 0;
}
