// The records of a dump's JSON, one top-level record at a time: the text is
// read as a stream, so that memory holds the record being built and no
// more, and every value keeps the line and column it came from.
#ifndef TSLV_TOOLS_INSPECT_JSON_RECORDS_H_
#define TSLV_TOOLS_INSPECT_JSON_RECORDS_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>

#include "tools/inspect/value_forms.h"

namespace tslv::inspect {

// Where a value stands in the text: an object's or array's opening
// bracket, any other value's last character (a key's closing quote), lines
// and columns counted from 1, a column in characters.
struct JsonPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
};

std::string Describe(const JsonPlace& place);  // "line 3, column 14"

// Tells where each value of the record handed over came from.
class RecordPlaces {
 public:
  virtual ~RecordPlaces() = default;
  // `value` is the record or any value inside it.
  virtual JsonPlace Of(const Json& value) const = 0;
};

// A document that is no JSON, or no {"records": [...]}: what() begins
// with the line and column.
class JsonRecordsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands each member of the document's "records" to `record`, in order,
// once it is complete; `index` counts them from 0. A key given twice, a
// record with records nested deeper than `max_nesting`, anything but
// {"records": [...]} and text that is no JSON throw JsonRecordsError; what
// `record` throws goes through.
void ReadJsonRecords(
    std::istream& json, std::size_t max_nesting,
    const std::function<void(const Json& record, std::size_t index, const RecordPlaces&)>& record);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_JSON_RECORDS_H_
