// The forms a value takes in a record, one for each load of the interface,
// and how a value of each form is read from its bytes into JSON.
#ifndef TSLV_TOOLS_INSPECT_VALUE_FORMS_H_
#define TSLV_TOOLS_INSPECT_VALUE_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// One value read from its bytes, as the component's load of its form reads
// it, and whether those bytes are what the writer makes of the value read.
struct ValueRead {
  enum class Fault {
    kNone,
    kCut,           // the record ends inside the value
    kCountCut,      // a counted string's byte count is cut short
    kNoTerminator,  // a terminated string has no 00 byte before the end
  };
  Fault fault = Fault::kNone;
  // A number; {"x","y"}, {"cx","cy"} or {"left","top","right","bottom"}
  // for twips; a string or null (no text); ISO 8601 text for dates and
  // times, or, for a day outside the years a DATE holds, an object of its
  // day number ("day"), its date from year 1 on ("date") and, in a
  // date-time, its time ("time").
  Json value;
  std::size_t size = 0;  // the bytes it takes
  bool as_written = false;
};

// Reads one value of `form` (not a block or records) from the start of
// `bytes`, which run to the end of the record or at least to the end of the
// value. `string_length` is the header's flag: strings carry a byte count.
// `read` may hold a value of the same form read before, whose memory is
// used again.
void DecodeValue(Form form, std::span<const std::uint8_t> bytes, bool string_length,
                 ValueRead* read);

// Writes the text of a day number at `text`, at most 16 characters, and
// returns where it ends: "YYYY-MM-DD" in years 1 to 9999, "+" and more
// digits beyond them ("+10000-01-01"), nothing before year 1.
char* DayText(std::int32_t day_number, char* text);

// Whether a DATE holds the day: its year is one of 100 to 9999.
bool DateHolds(std::int32_t day_number);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_VALUE_FORMS_H_
