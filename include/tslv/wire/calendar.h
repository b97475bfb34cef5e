// Day numbers and seconds of day, the numbers dates and times travel as.
//
// A day number is the Julian Day Number minus 1: dates before 15 October
// 1582 count in the Julian calendar, dates from then on in the Gregorian
// (4 October 1582 is 2299159, 15 October 1582 is 2299160). The conversions
// are the classical Julian Day Number ones, with the constants 365.25 and
// 30.6001 and truncation toward zero wherever a double meets an integer.
// The constants and the order of the operations are part of the format:
// changing either moves some day numbers.
//
// The routines are total. DayNumberToFields and FieldsToDayNumber cut
// nothing; the component's DayNumberToDate and DateToDayNumber are the same
// arithmetic on 16-bit fields, each cut to 16 bits, two's complement (the
// year -1 comes out as 65535).
#ifndef TSLV_WIRE_CALENDAR_H_
#define TSLV_WIRE_CALENDAR_H_

#include <cmath>
#include <cstdint>

#include <tslv/wire/check.h>

namespace tslv::wire {

// The fields of a day number. From 1 January of year 1 on the month is 1 to
// 12 and the day 1 to 31; before it the arithmetic, truncating toward zero,
// gives fields no calendar has (months down to -8, days down to -31), and
// the year before 1 is -1.
struct DayFields {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
};

struct CalendarDate {
  std::uint16_t year;
  std::uint16_t month;
  std::uint16_t day;
};

struct TimeOfDay {
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
};

namespace detail {

inline std::int64_t Trunc(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

inline std::uint16_t Cut16(std::int64_t value) { return static_cast<std::uint16_t>(value); }

inline constexpr std::int64_t kFirstGregorianJulianDay = 2299161;  // 15 October 1582

}  // namespace detail

// Every intermediate is held in 64 bits, so no step can overflow for any
// 32-bit day number: the doubles then stay below 2^34 in magnitude, where
// they hold integers exactly and every conversion back to an integer is in
// range. The year, at most 5.9 million either way, fits 32 bits.
inline DayFields DayNumberToFields(std::int32_t day_number) {
  using detail::Trunc;
  const std::int64_t z = std::int64_t{day_number} + 1;
  std::int64_t a = z;
  if (z >= detail::kFirstGregorianJulianDay) {
    const std::int64_t alpha = Trunc((static_cast<double>(z) - 1867216.25) / 36524.25);
    a = z + 1 + alpha - alpha / 4;
  }
  const std::int64_t b = a > 1721423 ? a + 1524 : a + 1158;
  const std::int64_t c = Trunc((static_cast<double>(b) - 122.1) / 365.25);
  const std::int64_t d = Trunc(static_cast<double>(c) * 365.25);
  const std::int64_t e = Trunc(static_cast<double>(b - d) / 30.6001);
  const std::int64_t day = b - d - Trunc(static_cast<double>(e) * 30.6001);
  const std::int64_t month = static_cast<double>(e) < 13.5 ? e - 1 : e - 13;
  // The month is compared as the 16-bit field the component keeps: the
  // negative months of the days before year 1 count as large ones.
  const std::int64_t year = static_cast<double>(detail::Cut16(month)) > 2.5 ? c - 4716 : c - 4715;
  return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
          static_cast<std::int32_t>(day)};
}

// Dates the 1582 reform skipped (5 to 14 October) count on in the Julian
// calendar and so land on 15 to 24 October. In 64 bits no step overflows
// for any 32-bit fields, and the doubles stay below 2^53, exact.
inline std::int64_t FieldsToDayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  std::int64_t y = year;
  std::int64_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  std::int64_t gregorian = 0;
  if (static_cast<double>(m) * 100.0 + static_cast<double>(y) * 10000.0 + day >= 15821015.0) {
    const std::int64_t century = detail::Trunc(static_cast<double>(y) / 100.0);
    gregorian = century / 4 - century + 2;
  }
  return detail::Trunc(static_cast<double>(y) * 365.25) +
         detail::Trunc(static_cast<double>(m + 1) * 30.6001) + day + gregorian + 1720994;
}

// ---- The component's 16-bit fields ----

inline CalendarDate DayNumberToDate(std::int32_t day_number) {
  const DayFields fields = DayNumberToFields(day_number);
  return {detail::Cut16(fields.year), detail::Cut16(fields.month), detail::Cut16(fields.day)};
}

inline std::int32_t DateToDayNumber(std::int16_t year, std::uint16_t month, std::uint16_t day) {
  // From 16-bit fields the number stays inside 32 bits: |y| <= 32769,
  // m <= 65547.
  const std::int64_t day_number = FieldsToDayNumber(year, month, day);
  TSLV_INVARIANT(day_number >= INT32_MIN && day_number <= INT32_MAX);
  return static_cast<std::int32_t>(day_number);
}

// 0 Sunday to 6 Saturday for every day number from -2 on.
inline std::uint16_t DayOfWeek(std::int32_t day_number) {
  return detail::Cut16((std::int64_t{day_number} + 2) % 7);
}

// The hour is not reduced modulo 24; negative seconds give parts that are
// 0 or negative.
inline TimeOfDay SecondsToTimeOfDay(std::int32_t seconds) {
  return {detail::Cut16(seconds / 3600), detail::Cut16(seconds / 60 % 60),
          detail::Cut16(seconds % 60)};
}

inline std::int32_t TimeOfDayToSeconds(std::uint16_t hour, std::uint16_t minute,
                                       std::uint16_t second) {
  // At most 65535 * 3661 = 239923635: no 16-bit field can overflow it.
  return (std::int32_t{hour} * 60 + minute) * 60 + second;
}

}  // namespace tslv::wire

#endif  // TSLV_WIRE_CALENDAR_H_
