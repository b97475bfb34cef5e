/*
 * Carries single values between the component's typed loads and saves and JSON, and maps each form
 * to its name and back. LoadValue calls the load that fits the form and turns the result into
 * JSON; SaveValue checks the JSON and calls the matching save. Values of the wrong kind or range
 * are thrown as ValueError by the helpers, while the component's own failures come back as an
 * HRESULT. Blocks and nested records pass through neither way.
 */
#include "tools/inspect/value_forms.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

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

// The calendar fields of a DATE as text; null where the system cannot
// convert it.
Json DateText(DATE date, bool with_day, bool with_time) {
  SYSTEMTIME t{};
  if (!VariantTimeToSystemTime(date, &t)) return nullptr;
  char text[48];
  if (with_day && with_time) {
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
  } else if (with_day) {
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  } else {
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  }
  return text;
}

// Reads `digits` decimal digits at `at`, moving it on.
bool Digits(const std::string& text, std::size_t& at, int digits, unsigned* value) {
  *value = 0;
  // The width is exact: "7" fails where two digits are asked for. On failure `at` stays on the
  // character that did not fit.
  for (int i = 0; i < digits; ++i, ++at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    *value = *value * 10 + static_cast<unsigned>(text[at] - '0');
  }
  return true;
}

// Moves on only after a match, so that DateOf can chain it with Digits and stop at the first thing
// out of place.
bool Literal(const std::string& text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// The DATE of "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS".
DATE DateOf(const Json& value, bool with_day, bool with_time) {
  if (!value.is_string()) throw ValueError("a date or time is text such as 2026-12-22T16:30:05");
  const std::string text = value.get<std::string>();
  // 30 December 1899 is day zero of a DATE. A time without a day keeps it and so becomes a bare
  // fraction: 12:00:00 gives 0.5.
  SYSTEMTIME t{1899, 12, 0, 30, 0, 0, 0, 0};
  std::size_t at = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool ok = true;
  if (with_day) {
    // The chain reads from left to right and ends at the first mismatch, so the ranges are tested
    // only on numbers that were fully read. Days up to 31 pass in any month here; the conversion
    // below has the last word.
    ok = Digits(text, at, 4, &year) && Literal(text, at, '-') && Digits(text, at, 2, &month) &&
         Literal(text, at, '-') && Digits(text, at, 2, &day) && month >= 1 && month <= 12 &&
         day >= 1 && day <= 31;
    if (ok && with_time) ok = Literal(text, at, 'T');
  }
  if (ok && with_time) {
    ok = Digits(text, at, 2, &hour) && Literal(text, at, ':') && Digits(text, at, 2, &minute) &&
         Literal(text, at, ':') && Digits(text, at, 2, &second) && hour < 24 && minute < 60 &&
         second < 60;
  }
  // Text left over is refused too: "2026-12-22Z" reads well as a day but stops at index 10 of 11.
  if (!ok || at != text.size()) throw ValueError("not a date or time of this form: " + text);
  if (with_day) {
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
  }
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  DATE date = 0;
  if (!SystemTimeToVariantTime(&t, &date))
    throw ValueError("a day the system cannot hold: " + text);
  return date;
}

// Returns the number if it lies within the bounds, and throws otherwise; 3.0 is refused, being no
// integer in JSON terms. The library keeps unsigned numbers apart, and comparing those as uint64
// stops one above the int64 range from turning negative. They are not held against `least`, so
// `least` must not be above zero, as is so for the limits Whole passes.
std::int64_t Integer(const Json& value, std::int64_t least, std::int64_t most) {
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() &&
       value.get<std::uint64_t>() > static_cast<std::uint64_t>(most)) ||
      (!value.is_number_unsigned() &&
       (value.get<std::int64_t>() < least || value.get<std::int64_t>() > most))) {
    throw ValueError("not a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + ": " + value.dump());
  }
  return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                    : value.get<std::int64_t>();
}

// The limits of T are the bounds, so the cast back loses nothing: for BYTE, both 300 and -1 throw.
// T's range must fit in int64.
template <typename T>
T Whole(const Json& value) {
  return static_cast<T>(
      Integer(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The test for the name has to come first, because the library's const operator[] must not be
// given a key that is absent.
LONG Member(const Json& value, const char* name) {
  if (!value.is_object() || !value.contains(name)) {
    throw ValueError(std::string("the member \"") + name + "\" is missing");
  }
  return Whole<LONG>(value[name]);
}

}  // namespace

std::string_view FormName(Form form) {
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

// Each case loads into a zeroed local and stores it whatever the load returned, so the result and
// `cut` must be looked at before the value is believed. For a block or records nothing is loaded:
// `value` stays untouched, `cut` is false and the result is E_INVALIDARG.
HRESULT LoadValue(ISTSLV3* t, Form form, Json* value, bool* cut) {
  VARIANT_BOOL end = VARIANT_FALSE;
  HRESULT hr = E_INVALIDARG;
  switch (form) {
    case Form::kByte:
    case Form::kChar: {
      BYTE v = 0;
      hr = form == Form::kByte ? t->loadByte(&v, &end) : t->loadChar(&v, &end);
      *value = v;
      break;
    }
    // Plain char may be signed or unsigned by platform; the cast makes the byte 0xFB read as -5 on
    // both.
    case Form::kSChar: {
      CHAR v = 0;
      hr = t->loadSChar(&v, &end);
      *value = static_cast<signed char>(v);
      break;
    }
    case Form::kShort: {
      SHORT v = 0;
      hr = t->loadShort(&v, &end);
      *value = v;
      break;
    }
    case Form::kUShort: {
      USHORT v = 0;
      hr = t->loadUShort(&v, &end);
      *value = v;
      break;
    }
    case Form::kLong: {
      LONG v = 0;
      hr = t->loadLong(&v, &end);
      *value = v;
      break;
    }
    case Form::kULong: {
      ULONG v = 0;
      hr = t->loadULong(&v, &end);
      *value = v;
      break;
    }
    case Form::kDouble: {
      DOUBLE v = 0;
      hr = t->loadDouble(&v, &end);
      // JSON has no NaN or infinity: such a value is given by its bytes.
      if (std::isfinite(v)) {
        *value = v;
      } else {
        *value = nullptr;
      }
      break;
    }
    case Form::kEnum: {
      INT v = 0;
      hr = t->loadEnum(&v, &end);
      *value = v;
      break;
    }
    case Form::kCompact8_16: {
      USHORT v = 0;
      hr = t->load8_16(&v, &end);
      *value = v;
      break;
    }
    case Form::kCompact16_32: {
      ULONG v = 0;
      hr = t->load16_32(&v, &end);
      *value = v;
      break;
    }
    case Form::kTwip: {
      LONG v = 0;
      hr = t->loadTwip(&v, &end);
      *value = v;
      break;
    }
    case Form::kPoint: {
      LONG x = 0, y = 0;
      hr = t->loadTwipPoint(&x, &y, &end);
      *value = Json{{"x", x}, {"y", y}};
      break;
    }
    case Form::kSize: {
      LONG cx = 0, cy = 0;
      hr = t->loadTwipSize(&cx, &cy, &end);
      *value = Json{{"cx", cx}, {"cy", cy}};
      break;
    }
    // The component gives top, bottom, left, right, whereas the JSON is written as left, top,
    // right, bottom; the names keep them matched.
    case Form::kRect: {
      LONG top = 0, bottom = 0, left = 0, right = 0;
      hr = t->loadTwipRect(&top, &bottom, &left, &right, &end);
      *value = Json{{"left", left}, {"top", top}, {"right", right}, {"bottom", bottom}};
      break;
    }
    case Form::kString: {
      BSTR text = nullptr;
      hr = t->loadBSTR(&text, &end);
      // A null pointer becomes JSON null, and a BSTR of length zero becomes an empty string, so
      // the two stay distinct. The length comes from the BSTR itself, so zeros inside the text do
      // not end it.
      if (text == nullptr) {
        *value = nullptr;
      } else {
        *value = Utf8FromUtf16(std::u16string_view(text, SysStringLen(text)));
        SysFreeString(text);
      }
      break;
    }
    // The three share one conversion; the flags leave out the clock for a date and the day for a
    // time.
    case Form::kDate:
    case Form::kTime:
    case Form::kDateTime: {
      DATE date = 0;
      hr = form == Form::kDate   ? t->loadDate(&date, &end)
           : form == Form::kTime ? t->loadTime(&date, &end)
                                 : t->loadDateTime(&date, &end);
      *value = DateText(date, form != Form::kTime, form != Form::kDate);
      break;
    }
    case Form::kBlock:
    case Form::kRecords:
      break;
  }
  *cut = end != VARIANT_FALSE;
  return hr;
}

// The JSON is checked while the arguments are worked out, before the writer is called, so a
// ValueError means that this call has saved nothing.
HRESULT SaveValue(ISTSLV3* t, Form form, const Json& value) {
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
    // Whole numbers are accepted as well. The null that LoadValue gives for NaN and infinity is
    // not, so those cannot be saved by this path.
    case Form::kDouble:
      if (!value.is_number()) throw ValueError("not a number: " + value.dump());
      return t->saveDouble(value.get<double>());
    case Form::kEnum:
      return t->saveEnum(Whole<INT>(value));
    case Form::kCompact8_16:
      return t->save16_8(Whole<SHORT>(value));
    case Form::kCompact16_32:
      return t->save32_16(Whole<LONG>(value));
    case Form::kTwip:
      return t->saveTwip(Whole<LONG>(value));
    case Form::kPoint:
      return t->saveTwipPoint(Member(value, "x"), Member(value, "y"));
    case Form::kSize:
      return t->saveTwipSize(Member(value, "cx"), Member(value, "cy"));
    case Form::kRect:
      return t->saveTwipRect(Member(value, "top"), Member(value, "bottom"), Member(value, "left"),
                             Member(value, "right"));
    case Form::kString: {
      if (value.is_null()) return t->saveBSTR(nullptr);
      if (!value.is_string()) throw ValueError("not text: " + value.dump());
      const std::u16string units = Utf16FromUtf8(value.get<std::string>());
      // The length is passed along, so zeros inside the text are kept.
      BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                    static_cast<UINT>(units.size()));
      if (text == nullptr) return E_OUTOFMEMORY;
      const HRESULT hr = t->saveBSTR(text);
      // The BSTR still belongs to this function after the save and is freed whether or not that
      // succeeded.
      SysFreeString(text);
      return hr;
    }
    case Form::kDate:
      return t->saveDate(DateOf(value, true, false));
    case Form::kTime:
      return t->saveTime(DateOf(value, false, true));
    case Form::kDateTime:
      return t->saveDateTime(DateOf(value, true, true));
    case Form::kBlock:
    case Form::kRecords:
      break;
  }
  // Blocks and records leave the switch by break and arrive here; the other forms have returned.
  throw ValueError("a " + std::string(FormName(form)) + " is given by its bytes or records");
}

}  // namespace tslv::inspect
