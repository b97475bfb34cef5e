#include "tools/inspect/value_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include <tslv/wire/calendar.h>
#include <tslv/wire/coding.h>
#include <tslv/wire/format.h>

#include "codecs/utf.h"
#include "codecs/utf8_extent.h"
#include "tools/inspect/text.h"

namespace tslv::inspect {
namespace {

struct FormEntry {
  Form form;
  std::string_view name;
};

// FormName and FormNamed both search this table, so a new Form needs a row here; without one it
// has the name "?" and cannot be looked up.
constexpr FormEntry kForms[] = {
    {Form::kByte, "byte"},
    {Form::kChar, "char"},
    {Form::kSChar, "schar"},
    {Form::kShort, "short"},
    {Form::kUShort, "ushort"},
    {Form::kLong, "long"},
    {Form::kULong, "ulong"},
    {Form::kDouble, "double"},
    {Form::kEnum, "enum"},
    {Form::kCompact8_16, "compact8_16"},
    {Form::kCompact16_32, "compact16_32"},
    {Form::kTwip, "twip"},
    {Form::kPoint, "point"},
    {Form::kSize, "size"},
    {Form::kRect, "rect"},
    {Form::kString, "string"},
    {Form::kDate, "date"},
    {Form::kTime, "time"},
    {Form::kDateTime, "datetime"},
    {Form::kBlock, "block"},
    {Form::kRecords, "records"},
};

// Writes `value` in `width` digits at least; returns where they end.
char* Digits(char* at, std::uint32_t value, std::ptrdiff_t width) {
  char digits[10];
  char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (std::ptrdiff_t i = end - digits; i < width; ++i) *at++ = '0';
  return std::copy(digits, end, at);
}

// "HH:MM:SS" of a time of day as the component's load gives it: a time of
// day, and any other number of seconds made a DATE with no date fields and
// shown as that DATE's time. `seconds` is what the writer makes of it.
bool TimeText(std::int32_t raw, char* text, std::int32_t* seconds) {
  wire::TimeOfDay time{};
  if (raw >= 0 && raw < 86400) {
    time = wire::SecondsToTimeOfDay(raw);
  } else {
    const wire::TimeOfDay parts = wire::SecondsToTimeOfDay(raw);
    SYSTEMTIME fields{};
    fields.wHour = parts.hour;
    fields.wMinute = parts.minute;
    fields.wSecond = parts.second;
    DATE date = 0.0;
    SystemTimeToVariantTime(&fields, &date);
    SYSTEMTIME t{};
    if (!VariantTimeToSystemTime(date, &t)) return false;
    time = {t.wHour, t.wMinute, t.wSecond};
  }
  char* at = Digits(text, time.hour, 2);
  *at++ = ':';
  at = Digits(at, time.minute, 2);
  *at++ = ':';
  *Digits(at, time.second, 2) = '\0';
  *seconds = wire::TimeOfDayToSeconds(time.hour, time.minute, time.second);
  return true;
}

std::int32_t Long(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(wire::DecodeFixed32(bytes));
}

// Sets `value` to text, in the string it may hold already.
void SetText(Json& value, std::string_view text) {
  if (value.is_string()) {
    value.get_ref<std::string&>().assign(text);
  } else {
    value = std::string(text);
  }
}

// Sets the members of a twip value, in the object it may hold already.
template <std::size_t kCount>
void SetMembers(Json& value, const char* const (&names)[kCount], const std::uint32_t* twips) {
  if (!value.is_object() || value.size() != kCount || !value.contains(names[0])) {
    value = Json::object();
    for (const char* name : names) value[name] = 0;
  }
  std::size_t i = 0;
  for (auto& member : value) member = twips[i++];
}

// A date or date-time: its day as text where a DATE holds it, else as an
// object that gives its day number as well.
void SetDay(Json& value, std::int32_t day_number, const char* time) {
  char text[40];
  char* end = DayText(day_number, text);
  if (DateHolds(day_number)) {
    if (time != nullptr) {
      *end++ = 'T';
      end = std::copy(time, time + 8, end);
    }
    SetText(value, std::string_view(text, static_cast<std::size_t>(end - text)));
    return;
  }
  value = Json::object();
  value["day"] = day_number;
  if (end != text) value["date"] = std::string(text, end);
  if (time != nullptr) value["time"] = time;
}

// Whether the bytes are UTF-8 sequences to their end, each as the codecs
// take it.
bool WellFormed(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t lead = bytes[at];
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (size > bytes.size() - at || !IsLegalUtf8(bytes.data() + at, size)) return false;
    at += size;
  }
  return true;
}

// The text as the component's load gives it: up to the first 00 byte or
// the first ill-formed sequence, lone surrogates made U+FFFD. Text of no
// surrogate's lead byte that is well formed is that already.
void SetTextOf(Json& value, std::span<const std::uint8_t> bytes) {
  const Utf8Extent extent = MeasureUtf8(bytes.data(), bytes.data() + bytes.size());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), extent.length);
  constexpr char kSurrogateLead = static_cast<char>(0xED);
  if (extent.ascii || (text.find(kSurrogateLead) == std::string_view::npos &&
                       (extent.well_formed || WellFormed(bytes.first(extent.length))))) {
    SetText(value, text);
  } else {
    SetText(value, Utf8FromUtf16(Utf16FromUtf8(text)));
  }
}

// A string in either form. Encode writes the terminated form, the empty
// text as its lone 00 byte; the counted form's no text it cannot write.
void ReadString(std::span<const std::uint8_t> bytes, bool counted, ValueRead* read) {
  namespace string_form = wire::string_form;
  if (counted) {
    if (bytes.size() < string_form::kCountSize) {
      read->fault = ValueRead::Fault::kCountCut;
      return;
    }
    const std::uint32_t count = wire::DecodeFixed32(bytes.data());
    const std::span<const std::uint8_t> rest = bytes.subspan(string_form::kCountSize);
    // Bytes beyond the record never arrive: the text is what does.
    const std::size_t taken = std::min<std::size_t>(count, rest.size());
    read->size = string_form::kCountSize + taken;
    if (count == string_form::kNoTextCount) {
      read->value = nullptr;
    } else if (count == string_form::kEmptyTextCount) {
      SetText(read->value, "");
    } else {
      SetTextOf(read->value, rest.first(taken));
    }
    return;
  }
  const auto nul = std::find(bytes.begin(), bytes.end(), string_form::kTerminator);
  if (nul == bytes.end()) {
    read->fault = ValueRead::Fault::kNoTerminator;
    return;
  }
  read->size = static_cast<std::size_t>(nul - bytes.begin()) + 1;
  if (read->size == 1) {  // a lone 00 byte: the empty text, as encode writes it
    SetText(read->value, "");
    read->as_written = true;
    return;
  }
  SetTextOf(read->value, bytes.first(read->size - 1));
  const std::string& text = read->value.get_ref<const std::string&>();
  read->as_written =
      text.size() + 1 == read->size &&
      std::equal(text.begin(), text.end(), reinterpret_cast<const char*>(bytes.data()));
}

}  // namespace

std::string_view FormName(Form form) {
  // The table is in the order of the forms, as a dump asks for every value.
  const auto index = static_cast<std::size_t>(form);
  if (index < std::size(kForms) && kForms[index].form == form) return kForms[index].name;
  for (const FormEntry& entry : kForms) {
    if (entry.form == form) return entry.name;
  }
  return "?";
}

std::optional<Form> FormNamed(std::string_view name) {
  for (const FormEntry& entry : kForms) {
    if (entry.name == name) return entry.form;
  }
  return std::nullopt;
}

char* DayText(std::int32_t day_number, char* text) {
  static const std::int64_t first_day = wire::FieldsToDayNumber(1, 1, 1);
  if (day_number < first_day) return text;
  const wire::DayFields fields = wire::DayNumberToFields(day_number);
  if (fields.year > 9999) *text++ = '+';
  char* at = Digits(text, static_cast<std::uint32_t>(fields.year), 4);
  *at++ = '-';
  at = Digits(at, static_cast<std::uint32_t>(fields.month), 2);
  *at++ = '-';
  return Digits(at, static_cast<std::uint32_t>(fields.day), 2);
}

bool DateHolds(std::int32_t day_number) {
  static const std::int64_t first = wire::FieldsToDayNumber(100, 1, 1);
  static const std::int64_t last = wire::FieldsToDayNumber(9999, 12, 31);
  return day_number >= first && day_number <= last;
}

void DecodeValue(Form form, std::span<const std::uint8_t> bytes, bool string_length,
                 ValueRead* read) {
  read->fault = ValueRead::Fault::kNone;
  read->size = 0;
  read->as_written = false;
  // Fixed widths: always whole as the writer makes them.
  const auto fixed = [&](std::size_t size) {
    if (bytes.size() < size) {
      read->fault = ValueRead::Fault::kCut;
      return false;
    }
    read->size = size;
    read->as_written = true;
    return true;
  };
  // Compact values one after the other: each takes what its first byte
  // says, and is as written when no shorter form holds it.
  std::uint32_t v[4] = {};
  const auto compacts = [&](bool wide, std::size_t count) {
    std::size_t at = 0;
    read->as_written = true;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t least = wide ? 2 : 1;
      const std::size_t size =
          bytes.size() < at + least
              ? 0
              : (wide ? wire::Compact32SizeAt(bytes[at]) : wire::Compact16SizeAt(bytes[at]));
      if (size == 0 || bytes.size() < at + size) {
        read->fault = ValueRead::Fault::kCut;
        return false;
      }
      v[i] = wide ? wire::DecodeCompact32(bytes.data() + at)
                  : wire::DecodeCompact16(bytes.data() + at);
      const std::size_t shortest =
          wide ? wire::Compact32Size(v[i]) : wire::Compact16Size(static_cast<std::uint16_t>(v[i]));
      read->as_written = read->as_written && shortest == size;
      at += size;
    }
    read->size = at;
    return true;
  };
  static const char* const kPoint[] = {"x", "y"};
  static const char* const kSize[] = {"cx", "cy"};
  static const char* const kRect[] = {"left", "top", "right", "bottom"};  // the wire's order
  const std::uint8_t* b = bytes.data();
  switch (form) {
    case Form::kByte:
    case Form::kChar:
      if (fixed(1)) read->value = b[0];
      break;
    case Form::kSChar:
      if (fixed(1)) read->value = static_cast<signed char>(b[0]);
      break;
    case Form::kShort:
      if (fixed(2)) read->value = static_cast<std::int16_t>(wire::DecodeFixed16(b));
      break;
    case Form::kUShort:
      if (fixed(2)) read->value = wire::DecodeFixed16(b);
      break;
    case Form::kLong:
      if (fixed(4)) read->value = Long(b);
      break;
    case Form::kULong:
      if (fixed(4)) read->value = wire::DecodeFixed32(b);
      break;
    case Form::kDouble:
      // JSON has no NaN or infinity: such a value is given by its bytes.
      if (fixed(8)) {
        const double d = wire::DecodeDouble(b);
        read->as_written = std::isfinite(d);
        read->value = read->as_written ? Json(d) : Json(nullptr);
      }
      break;
    case Form::kEnum:
    case Form::kCompact8_16:
      if (compacts(false, 1)) read->value = v[0];
      break;
    case Form::kCompact16_32:
    case Form::kTwip:
      if (compacts(true, 1)) read->value = v[0];
      break;
    case Form::kPoint:
      if (compacts(true, 2)) SetMembers(read->value, kPoint, v);
      break;
    case Form::kSize:
      if (compacts(true, 2)) SetMembers(read->value, kSize, v);
      break;
    case Form::kRect:
      if (compacts(true, 4)) SetMembers(read->value, kRect, v);
      break;
    case Form::kString:
      ReadString(bytes, string_length, read);
      break;
    case Form::kDate:
      if (fixed(4)) SetDay(read->value, Long(b), nullptr);
      break;
    case Form::kTime:
    case Form::kDateTime: {
      const std::size_t at = form == Form::kTime ? 0 : 4;
      if (!fixed(at + 4)) break;
      char time[24];
      std::int32_t seconds = 0;
      if (!TimeText(Long(b + at), time, &seconds)) {
        read->value = nullptr;
        read->as_written = false;
        break;
      }
      read->as_written = seconds == Long(b + at);
      if (form == Form::kTime) {
        SetText(read->value, time);
      } else {
        SetDay(read->value, Long(b), time);
      }
      break;
    }
    case Form::kBlock:
    case Form::kRecords:
      break;
  }
}

}  // namespace tslv::inspect
