// Day numbers and seconds of day, the numbers dates and times travel as.
//
// A day number is the Julian Day Number minus 1: dates before 15 October
// 1582 count in the Julian calendar, dates from then on in the Gregorian
// (4 October 1582 is 2299159, 15 October 1582 is 2299160). The routines are
// total: every input gives a result, each field cut to 16 bits, two's
// complement (the year -1 comes out as 65535).
#ifndef TSLV_CODECS_CALENDAR_H_
#define TSLV_CODECS_CALENDAR_H_

#include <cstdint>

namespace tslv {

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

CalendarDate DayNumberToDate(std::int32_t day_number);

// Dates the 1582 reform skipped (5 to 14 October) count on in the Julian
// calendar and so land on 15 to 24 October.
std::int32_t DateToDayNumber(std::int16_t year, std::uint16_t month, std::uint16_t day);

// 0 Sunday to 6 Saturday for every day number from -2 on.
std::uint16_t DayOfWeek(std::int32_t day_number);

// The hour is not reduced modulo 24; negative seconds give parts that are
// 0 or negative.
TimeOfDay SecondsToTimeOfDay(std::int32_t seconds);

std::int32_t TimeOfDayToSeconds(std::uint16_t hour, std::uint16_t minute, std::uint16_t second);

}  // namespace tslv

#endif  // TSLV_CODECS_CALENDAR_H_
