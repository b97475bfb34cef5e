#include "tools/inspect/encode_values.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

#include <tslv/wire/calendar.h>
#include <tslv/wire/format.h>

#include "tools/inspect/text.h"

namespace tslv::inspect {
namespace {

constexpr std::int64_t kCompactShortMost = 32767;      // 8/16 and the enumeration
constexpr std::int64_t kCompactLongMost = 2147483647;  // 16/32 and the twip
// More years than 32-bit day numbers reach (5.9 million either way).
constexpr std::int64_t kYearsMost = 9999999;

std::int64_t Integer(const Json& value, std::int64_t least, std::int64_t most) {
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(most)
                        : value.is_number_integer() && value.get<std::int64_t>() >= least &&
                              value.get<std::int64_t>() <= most;
  if (!fits) {
    throw ValueFault(value, "not a whole number from " + std::to_string(least) + " to " +
                                std::to_string(most) + ": " + value.dump());
  }
  return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                    : value.get<std::int64_t>();
}

template <typename T>
T Whole(const Json& value) {
  return static_cast<T>(
      Integer(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

LONG Twip(const Json& value) { return static_cast<LONG>(Integer(value, 0, kCompactLongMost)); }

// A number a double holds as it is written: 2^53 + 1 is refused.
double Double(const Json& value) {
  if (value.is_number_float()) return value.get<double>();
  constexpr double kTwoTo63 = 9223372036854775808.0;
  bool exact = false;
  double result = 0;
  if (value.is_number_unsigned()) {
    const std::uint64_t whole = value.get<std::uint64_t>();
    result = static_cast<double>(whole);
    exact = result < 2 * kTwoTo63 && static_cast<std::uint64_t>(result) == whole;
  } else if (value.is_number_integer()) {
    const std::int64_t whole = value.get<std::int64_t>();
    result = static_cast<double>(whole);
    exact = result < kTwoTo63 && static_cast<std::int64_t>(result) == whole;
  } else {
    throw ValueFault(value, "not a number: " + value.dump());
  }
  if (!exact) throw ValueFault(value, "a number no double holds exactly: " + value.dump());
  return result;
}

// The twips of a point, size or rectangle, in the order given, which must
// be its members and no others.
std::vector<LONG> Members(const Json& value, std::initializer_list<const char*> names) {
  if (!value.is_object()) {
    std::string expected;
    for (const char* name : names) expected += std::string(expected.empty() ? "" : ", ") + name;
    throw ValueFault(value, "an object of " + expected + ": " + value.dump());
  }
  for (const auto& [key, member] : value.items()) {
    bool known = false;
    for (const char* name : names) known = known || key == name;
    if (!known) throw ValueFault(member, "unknown member \"" + key + "\"");
  }
  std::vector<LONG> twips;
  for (const char* name : names) {
    if (!value.contains(name)) {
      throw ValueFault(value, std::string("the member \"") + name + "\" is missing");
    }
    twips.push_back(Twip(value[name]));
  }
  return twips;
}

// Reads `digits` decimal digits at `at` (at least that many when `more`).
bool Digits(std::string_view text, std::size_t& at, std::size_t digits, bool more,
            std::int64_t* value) {
  *value = 0;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && (more || at - start < digits)) {
    if (*value > std::numeric_limits<std::int32_t>::max()) return false;
    *value = *value * 10 + (text[at] - '0');
    ++at;
  }
  return at - start >= digits;
}

bool Literal(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

struct Moment {
  std::int32_t day_number = 0;
  std::int32_t seconds = 0;
};

// "YYYY-MM-DD", "HH:MM:SS" or the two joined by T; the year may take more
// digits and a sign. A day counts only when the calendar gives the same
// fields back for it: 30 February, year 0 and the days the 1582 reform
// skipped name no day.
Moment MomentOfText(const Json& value, bool with_day, bool with_time) {
  if (!value.is_string()) {
    throw ValueFault(value, "a date or time is text such as 2026-12-22T16:30:05: " + value.dump());
  }
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t at = 0;
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool ok = true;
  if (with_day) {
    const bool negative = Literal(text, at, '-');
    if (!negative) Literal(text, at, '+');
    ok = Digits(text, at, 4, true, &year) && Literal(text, at, '-') &&
         Digits(text, at, 2, false, &month) && Literal(text, at, '-') &&
         Digits(text, at, 2, false, &day) && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (negative) year = -year;
    if (ok && with_time) ok = Literal(text, at, 'T');
  }
  if (ok && with_time) {
    ok = Digits(text, at, 2, false, &hour) && Literal(text, at, ':') &&
         Digits(text, at, 2, false, &minute) && Literal(text, at, ':') &&
         Digits(text, at, 2, false, &second) && hour < 24 && minute < 60 && second < 60;
  }
  if (!ok || at != text.size()) throw ValueFault(value, "not a date or time of this form: " + text);
  Moment moment;
  if (with_day) {
    if (year < -kYearsMost || year > kYearsMost) {
      throw ValueFault(value, "a day beyond the day numbers a date holds: " + text);
    }
    const std::int64_t number =
        wire::FieldsToDayNumber(static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
                                static_cast<std::int32_t>(day));
    if (number < INT32_MIN || number > INT32_MAX) {
      throw ValueFault(value, "a day beyond the day numbers a date holds: " + text);
    }
    const wire::DayFields back = wire::DayNumberToFields(static_cast<std::int32_t>(number));
    if (back.year != year || back.month != month || back.day != day) {
      throw ValueFault(value, "no such day in the calendar: " + text);
    }
    moment.day_number = static_cast<std::int32_t>(number);
  }
  moment.seconds =
      wire::TimeOfDayToSeconds(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                               static_cast<std::uint16_t>(second));
  return moment;
}

// As text, or as a dump gives a day no DATE holds: its day number, the
// date it names where there is one, which must agree, and for a date-time
// its time.
Moment MomentOf(const Json& value, bool with_day, bool with_time) {
  if (!with_day || !value.is_object()) return MomentOfText(value, with_day, with_time);
  for (const auto& [key, member] : value.items()) {
    if (key != "day" && key != "date" && (key != "time" || !with_time)) {
      throw ValueFault(member, "unknown member \"" + key + "\"");
    }
  }
  if (!value.contains("day")) throw ValueFault(value, "the member \"day\" is missing");
  Moment moment;
  moment.day_number = Whole<std::int32_t>(value["day"]);
  if (value.contains("date") &&
      MomentOfText(value["date"], true, false).day_number != moment.day_number) {
    throw ValueFault(value["date"], "not the date of day " + std::to_string(moment.day_number));
  }
  if (with_time) {
    if (!value.contains("time")) throw ValueFault(value, "the member \"time\" is missing");
    moment.seconds = MomentOfText(value["time"], false, true).seconds;
  }
  return moment;
}

HRESULT SaveBytes(ISTSLV3* writer, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> copy = bytes;  // the interface takes a pointer to non-const
  return writer->saveBlock(copy.data(), static_cast<ULONG>(copy.size()));
}

// The terminated form through the component's own save; the empty text and
// no text are the lone 00 there, which the component's save leaves out.
// The counted form, which the component never writes, as its bytes.
HRESULT SaveText(ISTSLV3* writer, const Json& value, StringForm strings) {
  namespace string_form = wire::string_form;
  if (!value.is_null() && !value.is_string()) {
    throw ValueFault(value, "not text or null: " + value.dump());
  }
  const std::string_view text =
      value.is_null() ? std::string_view() : value.get_ref<const std::string&>();
  if (text.find('\0') != std::string_view::npos) {
    throw ValueFault(value, "a text with a NUL inside, where a reader would end it");
  }
  if (strings == StringForm::kTerminated) {
    if (text.empty()) return SaveBytes(writer, {string_form::kTerminator});
    const std::u16string units = Utf16FromUtf8(text);
    BSTR bstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                  static_cast<UINT>(units.size()));
    if (bstr == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = writer->saveBSTR(bstr);
    SysFreeString(bstr);
    return hr;
  }
  if (text.size() + 1 > std::numeric_limits<std::uint32_t>::max()) {
    throw ValueFault(value, "a text longer than a byte count holds");
  }
  // No text counts 0; any other, the empty one too, its bytes and a 00.
  const auto count = static_cast<std::uint32_t>(value.is_null() ? 0 : text.size() + 1);
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
      static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
  if (count != 0) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(string_form::kTerminator);
  }
  return SaveBytes(writer, bytes);
}

}  // namespace

HRESULT SaveExactValue(ISTSLV3* t, Form form, const Json& value, StringForm strings) {
  switch (form) {
    case Form::kByte:
      return t->saveByte(Whole<BYTE>(value));
    case Form::kChar:
      return t->saveChar(Whole<BYTE>(value));
    case Form::kSChar:
      return t->saveSChar(static_cast<CHAR>(Whole<signed char>(value)));
    case Form::kShort:
      return t->saveShort(Whole<SHORT>(value));
    case Form::kUShort:
      return t->saveUShort(Whole<USHORT>(value));
    case Form::kLong:
      return t->saveLong(Whole<LONG>(value));
    case Form::kULong:
      return t->saveULong(Whole<ULONG>(value));
    case Form::kDouble:
      return t->saveDouble(Double(value));
    case Form::kEnum:
      return t->saveEnum(static_cast<INT>(Integer(value, 0, kCompactShortMost)));
    case Form::kCompact8_16:
      return t->save16_8(static_cast<SHORT>(Integer(value, 0, kCompactShortMost)));
    case Form::kCompact16_32:
      return t->save32_16(static_cast<LONG>(Integer(value, 0, kCompactLongMost)));
    case Form::kTwip:
      return t->saveTwip(Twip(value));
    case Form::kPoint: {
      const std::vector<LONG> v = Members(value, {"x", "y"});
      return t->saveTwipPoint(v[0], v[1]);
    }
    case Form::kSize: {
      const std::vector<LONG> v = Members(value, {"cx", "cy"});
      return t->saveTwipSize(v[0], v[1]);
    }
    case Form::kRect: {
      const std::vector<LONG> v = Members(value, {"left", "top", "right", "bottom"});
      return t->saveTwipRect(v[1], v[3], v[0], v[2]);
    }
    case Form::kString:
      return SaveText(t, value, strings);
    // A day number and seconds of day travel as longs do; saved as such
    // they need no detour through the system's DATE, which holds fewer days.
    case Form::kDate:
      return t->saveLong(MomentOf(value, true, false).day_number);
    case Form::kTime:
      return t->saveLong(MomentOf(value, false, true).seconds);
    case Form::kDateTime: {
      const Moment moment = MomentOf(value, true, true);
      const HRESULT hr = t->saveLong(moment.day_number);
      return FAILED(hr) ? hr : t->saveLong(moment.seconds);
    }
    case Form::kBlock:
    case Form::kRecords:
      break;
  }
  throw ValueFault(value, "a " + std::string(FormName(form)) + " is given by its bytes or records");
}

}  // namespace tslv::inspect
