// The classical Julian Day Number conversions, with the constants 365.25
// and 30.6001 and truncation toward zero wherever a double meets an integer.
// The constants and the order of the operations are part of the format:
// changing either moves some day numbers.
#include "codecs/calendar.h"

#include <cmath>

namespace tslv {
namespace {

// Every intermediate is held in 64 bits, so no step can overflow for any
// 32-bit day number: the doubles then stay below 2^34 in magnitude, where
// they hold integers exactly and every conversion back to an integer is in
// range. Only the three results are cut to 16 bits, as their fields are:
// the cut keeps the low bits of the exact result, so the width the steps
// are done in makes no difference to the fields.
std::int64_t Trunc(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

std::uint16_t Cut16(std::int64_t value) { return static_cast<std::uint16_t>(value); }

constexpr std::int64_t kFirstGregorianJulianDay = 2299161;  // 15 October 1582

}  // namespace

CalendarDate DayNumberToDate(std::int32_t day_number) {
  const std::int64_t z = std::int64_t{day_number} + 1;
  std::int64_t a = z;
  if (z >= kFirstGregorianJulianDay) {
    const std::int64_t alpha = Trunc((static_cast<double>(z) - 1867216.25) / 36524.25);
    a = z + 1 + alpha - alpha / 4;
  }
  const std::int64_t b = a > 1721423 ? a + 1524 : a + 1158;
  const std::int64_t c = Trunc((static_cast<double>(b) - 122.1) / 365.25);
  const std::int64_t d = Trunc(static_cast<double>(c) * 365.25);
  const std::int64_t e = Trunc(static_cast<double>(b - d) / 30.6001);
  const std::int64_t day = b - d - Trunc(static_cast<double>(e) * 30.6001);
  const std::int64_t month = static_cast<double>(e) < 13.5 ? e - 1 : e - 13;
  // The month is compared as the 16-bit field it becomes.
  const std::int64_t year = static_cast<double>(Cut16(month)) > 2.5 ? c - 4716 : c - 4715;
  return {Cut16(year), Cut16(month), Cut16(day)};
}

std::int32_t DateToDayNumber(std::int16_t year, std::uint16_t month, std::uint16_t day) {
  // From 16-bit fields no step leaves 32 bits: |y| <= 32769, m <= 65547.
  std::int32_t y = year;
  std::int32_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  std::int32_t gregorian = 0;
  if (m * 100.0 + y * 10000.0 + day >= 15821015.0) {
    const auto century = static_cast<std::int32_t>(std::trunc(y / 100.0));
    gregorian = century / 4 - century + 2;
  }
  return static_cast<std::int32_t>(std::trunc(y * 365.25)) +
         static_cast<std::int32_t>(std::trunc((m + 1) * 30.6001)) + day + gregorian + 1720994;
}

std::uint16_t DayOfWeek(std::int32_t day_number) {
  return Cut16((std::int64_t{day_number} + 2) % 7);
}

TimeOfDay SecondsToTimeOfDay(std::int32_t seconds) {
  return {Cut16(seconds / 3600), Cut16(seconds / 60 % 60), Cut16(seconds % 60)};
}

std::int32_t TimeOfDayToSeconds(std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
  // At most 65535 * 3661 = 239923635: no 16-bit field can overflow it.
  return (std::int32_t{hour} * 60 + minute) * 60 + second;
}

}  // namespace tslv
