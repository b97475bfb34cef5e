// The forms a value takes in a record, one for each load of the interface,
// and how a value of each form travels between the component and JSON.
#ifndef TSLV_TOOLS_INSPECT_VALUE_FORMS_H_
#define TSLV_TOOLS_INSPECT_VALUE_FORMS_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <tslv/tslv.h>

namespace tslv::inspect {

// Keys stay in the order they were set, so that output is stable and reads
// in wire order.
using Json = nlohmann::ordered_json;

enum class Form {
  kByte,          // loadByte
  kChar,          // loadChar
  kSChar,         // loadSChar
  kShort,         // loadShort
  kUShort,        // loadUShort
  kLong,          // loadLong
  kULong,         // loadULong
  kDouble,        // loadDouble
  kEnum,          // loadEnum: the 8/16 compact form
  kCompact8_16,   // load8_16
  kCompact16_32,  // load16_32
  kTwip,          // loadTwip: the 16/32 compact form
  kPoint,         // loadTwipPoint
  kSize,          // loadTwipSize
  kRect,          // loadTwipRect
  kString,        // loadBSTR
  kDate,          // loadDate
  kTime,          // loadTime
  kDateTime,      // loadDateTime
  kBlock,         // loadBlock of a given count
  kRecords,       // nested records to the end of the area
};

std::string_view FormName(Form form);
std::optional<Form> FormNamed(std::string_view name);

// A value that JSON cannot give to a save: of the wrong kind or range.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one value of `form` (not a block or records) into JSON: a number;
// {"x","y"}, {"cx","cy"} or {"left","top","right","bottom"} for twips; a
// string or null (no text); ISO 8601 text for dates and times, null where
// the day is none the system can show. `cut` says the data ended inside it.
HRESULT LoadValue(ISTSLV3* reader, Form form, Json* value, bool* cut);

// Saves a value given as LoadValue gives it. Throws ValueError.
HRESULT SaveValue(ISTSLV3* writer, Form form, const Json& value);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_VALUE_FORMS_H_
