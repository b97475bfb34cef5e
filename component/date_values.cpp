// Dates and times: a day number and the seconds of day, each a 32-bit
// number on the wire, turned into a DATE and back through the calendar
// fields of a SYSTEMTIME.
#include <cstdint>

#include <tslv/tslv.h>
#include <tslv/wire/calendar.h>
#include <tslv/wire/coding.h>

#include "component/csstslv.h"

namespace {

void SetDateFields(LONG day_number, SYSTEMTIME* fields) {
  const tslv::wire::CalendarDate date = tslv::wire::DayNumberToDate(day_number);
  fields->wYear = date.year;
  fields->wMonth = date.month;
  fields->wDay = date.day;
  fields->wDayOfWeek = tslv::wire::DayOfWeek(day_number);
}

void SetTimeFields(LONG seconds, SYSTEMTIME* fields) {
  const tslv::wire::TimeOfDay time = tslv::wire::SecondsToTimeOfDay(seconds);
  fields->wHour = time.hour;
  fields->wMinute = time.minute;
  fields->wSecond = time.second;
}

// The fields of a DATE; false for a NaN and for anything beyond the years a
// DATE holds, 100 to 9999. The bounds are checked here as well as by the
// conversion, so that every system's conversion refuses the same DATEs.
bool FieldsOf(DATE date, SYSTEMTIME* fields) {
  *fields = SYSTEMTIME{};
  if (!(date > -657435.0 && date < 2958466.0)) return false;
  return VariantTimeToSystemTime(date, fields) != FALSE && fields->wYear >= 100 &&
         fields->wYear <= 9999;
}

std::int32_t DayNumberOf(const SYSTEMTIME& fields) {
  return tslv::wire::DateToDayNumber(static_cast<std::int16_t>(fields.wYear), fields.wMonth,
                                     fields.wDay);
}

std::int32_t SecondsOf(const SYSTEMTIME& fields) {
  return tslv::wire::TimeOfDayToSeconds(fields.wHour, fields.wMinute, fields.wSecond);
}

}  // namespace

HRESULT CSSTSLV::loadDate(DATE* date, VARIANT_BOOL* isEnd) {
  if (date == nullptr || isEnd == nullptr || !main_) return E_UNEXPECTED;
  SYSTEMTIME fields{};
  *date = 0.0;
  *isEnd = VARIANT_FALSE;
  LONG day_number = 0;
  HRESULT hr = CSSTSLV::loadLong(&day_number, isEnd);
  if (hr != S_OK) return hr;
  SetDateFields(day_number, &fields);
  SystemTimeToVariantTime(&fields, date);
  return S_OK;
}

HRESULT CSSTSLV::loadTime(DATE* date, VARIANT_BOOL* vbIsEnd) {
  if (date == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  SYSTEMTIME fields{};
  *date = 0.0;
  *vbIsEnd = VARIANT_FALSE;
  LONG seconds = 0;
  HRESULT hr = CSSTSLV::loadLong(&seconds, vbIsEnd);
  if (hr != S_OK) return hr;
  // No date fields: the conversion reads them as 30 November 1999, and the
  // time of day is the DATE's fraction.
  SetTimeFields(seconds, &fields);
  SystemTimeToVariantTime(&fields, date);
  return S_OK;
}

HRESULT CSSTSLV::loadDateTime(DATE* date, VARIANT_BOOL* vbIsEnd) {
  if (date == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  SYSTEMTIME fields{};
  *date = 0.0;
  *vbIsEnd = VARIANT_FALSE;
  LONG day_number = 0;
  HRESULT hr = CSSTSLV::loadLong(&day_number, vbIsEnd);
  if (hr != S_OK) return hr;
  LONG seconds = 0;
  hr = LoadPart([&](VARIANT_BOOL* end) { return CSSTSLV::loadLong(&seconds, end); }, vbIsEnd);
  if (hr != S_OK) return hr;
  SetDateFields(day_number, &fields);
  SetTimeFields(seconds, &fields);
  SystemTimeToVariantTime(&fields, date);
  return S_OK;
}

// A DATE the conversion refuses has no day or time to write: fields it never
// filled would read back as another date.
HRESULT CSSTSLV::saveDate(DATE aDate) {
  SYSTEMTIME fields;
  if (!FieldsOf(aDate, &fields)) return E_INVALIDARG;
  return CSSTSLV::saveLong(DayNumberOf(fields));
}

HRESULT CSSTSLV::saveTime(DATE aDate) {
  SYSTEMTIME fields;
  if (!FieldsOf(aDate, &fields)) return E_INVALIDARG;
  return CSSTSLV::saveLong(SecondsOf(fields));
}

HRESULT CSSTSLV::saveDateTime(DATE aDate) {
  SYSTEMTIME fields;
  if (!FieldsOf(aDate, &fields)) return E_INVALIDARG;
  // Two writes, as two numbers; bytes of the day number that were accepted
  // stay when the seconds cannot follow, as after every other save.
  HRESULT hr = CSSTSLV::saveLong(DayNumberOf(fields));
  if (hr != S_OK) return hr;
  return CSSTSLV::saveLong(SecondsOf(fields));
}
