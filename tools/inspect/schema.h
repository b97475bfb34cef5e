// A schema: names for record types and the forms of their values, in order.
// Its text form is documented in docs/schema.md.
#ifndef TSLV_TOOLS_INSPECT_SCHEMA_H_
#define TSLV_TOOLS_INSPECT_SCHEMA_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/inspect/value_forms.h"

namespace tslv::inspect {

struct SchemaItem {
  Form form = Form::kByte;
  // The bytes of a block; with `repeat`, 0 means one block of the rest.
  std::uint32_t count = 0;
  bool repeat = false;  // the form again and again, to the end of the area
  bool optional = false;  // none where the area has ended before it
  std::string name;     // may be empty
  // A counted list: a value of this form (an integer form) gives how many
  // items of `form` follow: values, blocks of `count` bytes, or, with
  // kRecords, whole nested records, of `record_type` when one is named.
  std::optional<Form> count_form;
  std::optional<std::uint16_t> record_type;
  std::optional<std::uint16_t> record_schema;
  int line = 0;  // where the schema's text gives it
};

struct RecordSchema {
  std::uint16_t type = 0;
  std::optional<std::uint16_t> schema;  // any schema when absent
  std::string name;
  std::vector<SchemaItem> items;
  int line = 0;
};

class Schema {
 public:
  // The entry for this type and schema, else the entry for the type alone.
  const RecordSchema* Find(std::uint16_t type, std::uint16_t schema) const;

  std::vector<RecordSchema> records;
};

// A schema's text that does not follow the grammar; what() names the line.
class SchemaError : public std::runtime_error {
 public:
  SchemaError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

Schema ParseSchema(std::string_view text);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_SCHEMA_H_
