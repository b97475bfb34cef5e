// Day numbers and seconds of day, the wire's dates, as std::chrono days and
// seconds, and back, on the core's calendar and nothing else.
//
// A day number names the date of the core's calendar fields (Julian before
// 15 October 1582), and those fields are read as a civil date, proleptic
// Gregorian as std::chrono counts: the way the component's loadDate reads
// them into a DATE, so that the two agree over the years a DATE holds (100
// to 9999). Julian fields that are no Gregorian date count on (29 February
// 1500 is 1 March), and the skipped days of October 1582 are read as the
// Julian days that follow (5 October is the day number of 15 October), as
// the component's saveDate writes them. Beyond a DATE's years the same rule
// holds for every 32-bit day number, in 64-bit arithmetic, years past
// std::chrono::year's included.
#ifndef TSLV_CPP_DETAIL_DATES_HPP_
#define TSLV_CPP_DETAIL_DATES_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include <tslv/wire/calendar.h>

namespace tslv::detail {

// The days of the day numbers reach below -2^31 from 1 January 1970.
static_assert(std::numeric_limits<std::chrono::days::rep>::digits >= 32,
              "the layer's dates need a std::chrono::days wider than 32 bits");

// A date of the proleptic Gregorian calendar; any month and day, counting
// on or back from the year's first month and the month's first day.
struct CivilDate {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

// Days from 1 January 1970: the well-known days-from-civil arithmetic, in
// eras of 400 years, the year starting in March. No step overflows for a
// year within ±2^40.
constexpr std::int64_t DaysFromCivil(CivilDate date) noexcept {
  // Months outside 1 to 12 move the year first.
  const std::int64_t months = date.month - 1;
  const std::int64_t years = months >= 0 ? months / 12 : (months - 11) / 12;
  std::int64_t year = date.year + years;
  const std::int64_t month = months - years * 12 + 1;
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The inverse, for a count within ±2^40: the month 1 to 12, the day 1 to 31.
constexpr CivilDate CivilFromDays(std::int64_t days) noexcept {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The day a day number names; every 32-bit number has one.
inline std::chrono::sys_days DaysOfDayNumber(std::int32_t day_number) noexcept {
  const wire::DayFields fields = wire::DayNumberToFields(day_number);
  return std::chrono::sys_days{
      std::chrono::days{DaysFromCivil({fields.year, fields.month, fields.day})}};
}

// The day number the component's saveDate writes for a day; nullopt where
// it leaves 32 bits.
inline std::optional<std::int32_t> DayNumberOfDays(std::chrono::sys_days days) noexcept {
  // Every day number's day lies within 2^32 days of 1970, so nothing beyond
  // has one; within, the year fits 32 bits.
  constexpr std::int64_t kReach = std::int64_t{1} << 32;
  const std::int64_t count = days.time_since_epoch().count();
  if (count < -kReach || count > kReach) return std::nullopt;
  const CivilDate date = CivilFromDays(count);
  const std::int64_t day_number = wire::FieldsToDayNumber(static_cast<std::int32_t>(date.year),
                                                          static_cast<std::int32_t>(date.month),
                                                          static_cast<std::int32_t>(date.day));
  if (day_number < std::numeric_limits<std::int32_t>::min() ||
      day_number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(day_number);
}

// A date-time's two numbers, as they travel.
struct DateTimeNumbers {
  std::int32_t day_number;
  std::int32_t seconds;
};

// The moment of a date-time: its day and the seconds as stored, also
// outside 0 to 86399 (a negative count reaches back into the day before).
inline std::chrono::sys_seconds MomentOfNumbers(DateTimeNumbers numbers) noexcept {
  return DaysOfDayNumber(numbers.day_number) + std::chrono::seconds{numbers.seconds};
}

// The numbers a moment is written as: its day and the seconds into it, 0 to
// 86399; nullopt where the day has no 32-bit day number.
inline std::optional<DateTimeNumbers> NumbersOfMoment(std::chrono::sys_seconds moment) noexcept {
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(moment);
  const std::optional<std::int32_t> day_number = DayNumberOfDays(day);
  if (!day_number) return std::nullopt;
  return DateTimeNumbers{*day_number, static_cast<std::int32_t>((moment - day).count())};
}

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_DATES_HPP_
