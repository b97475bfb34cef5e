// Dates as the fuzz targets expect them, written from the format's and the
// platform's descriptions and sharing no code with the component: day
// numbers (the Julian Day Number less one, Julian calendar before
// 15 October 1582), and DATE values (days from 30 December 1899; a negative
// DATE's whole part is its day and its fraction, counted forward, the time).
//
// The day number formulas are the classic ones of Fliegel and Van Flandern
// and of Richards, in integer arithmetic.
#ifndef TSLV_FUZZ_CALENDAR_MODEL_H_
#define TSLV_FUZZ_CALENDAR_MODEL_H_

#include <cmath>
#include <cstdint>
#include <optional>

namespace tslv::fuzz {

struct Ymd {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

// Julian Day Numbers of a Gregorian and of a Julian calendar date (years
// after -4712; integer division truncates, as the formulas assume).
inline std::int64_t GregorianJdn(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t a = (m - 14) / 12;
  return (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
         (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
}
inline std::int64_t JulianJdn(std::int64_t y, std::int64_t m, std::int64_t d) {
  return 367 * y - (7 * (y + 5001 + (m - 9) / 7)) / 4 + (275 * m) / 9 + d + 1729777;
}

// The calendar date of a Julian Day Number of 0 or more.
inline Ymd DateOfJdn(std::int64_t jdn, bool gregorian) {
  std::int64_t f = jdn + 1401;
  if (gregorian) f += (((4 * jdn + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t h = 5 * ((e % 1461) / 4) + 2;
  const std::int64_t day = (h % 153) / 5 + 1;
  const std::int64_t month = (h / 153 + 2) % 12 + 1;
  const std::int64_t year = e / 1461 - 4716 + (14 - month) / 12;
  return {year, month, day};
}

constexpr std::int64_t kFirstGregorianJdn = 2299161;  // 15 October 1582
constexpr std::int64_t kDateEpochJdn = 2415019;       // 30 December 1899

// The day number written for calendar fields, read in the Julian calendar
// before 15 October 1582.
inline std::int64_t DayNumberOfFields(const Ymd& d) {
  const bool julian =
      d.year < 1582 || (d.year == 1582 && (d.month < 10 || (d.month == 10 && d.day < 15)));
  return (julian ? JulianJdn(d.year, d.month, d.day) : GregorianJdn(d.year, d.month, d.day)) - 1;
}

// The fields a day number loads as; nullopt where they leave the years a
// DATE holds (100 to 9999), which the model does not follow.
inline std::optional<Ymd> FieldsOfDayNumber(std::int64_t day_number) {
  const std::int64_t jdn = day_number + 1;
  if (jdn < 0) return std::nullopt;
  const Ymd d = DateOfJdn(jdn, jdn >= kFirstGregorianJdn);
  if (d.year < 100 || d.year > 9999) return std::nullopt;
  return d;
}

// The DATE day of fields taken in the proleptic Gregorian calendar, a day
// past the month's end counting on into the next month.
inline std::int64_t DateDayOfFields(const Ymd& d) {
  return GregorianJdn(d.year, d.month, 1) + d.day - 1 - kDateEpochJdn;
}

// The proleptic Gregorian fields of a DATE day.
inline Ymd FieldsOfDateDay(std::int64_t day) { return DateOfJdn(day + kDateEpochJdn, true); }

// A moment: whole days from 30 December 1899 and the seconds into that day.
struct Moment {
  std::int64_t day;
  std::int64_t second;
};

// The moment a DATE stands for, rounded to the nearest second as the
// platform's conversion rounds it; nullopt where the conversion refuses the
// DATE (NaN, infinities, before 1 January 100 or from 1 January 10000 on).
// `*tie` tells a fraction too close to half a second for the rounding to be
// certain.
inline std::optional<Moment> MomentOfDate(double date, bool* tie) {
  *tie = false;
  if (!(date > -657435.0 && date < 2958466.0)) return std::nullopt;
  const double whole = std::trunc(date);
  const long double seconds = std::fabs(static_cast<long double>(date) - whole) * 86400.0L;
  const long double below = std::floor(seconds);
  *tie = std::fabs(seconds - below - 0.5L) < 1e-6L;
  Moment moment{static_cast<std::int64_t>(whole),
                static_cast<std::int64_t>(below) + (seconds - below >= 0.5L ? 1 : 0)};
  if (moment.second == 86400) {
    ++moment.day;
    moment.second = 0;
  }
  if (moment.day > 2958465) return std::nullopt;
  return moment;
}

// Seconds from 30 December 1899 00:00 of a DATE, in the DATE's own
// representation, without rounding.
inline long double SecondsOfDate(double date) {
  const double whole = std::trunc(date);
  return whole * 86400.0L + std::fabs(static_cast<long double>(date) - whole) * 86400.0L;
}

// The DATE of a count of seconds from 30 December 1899 00:00.
inline long double DateOfSeconds(std::int64_t total) {
  const std::int64_t whole = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  const long double fraction = static_cast<long double>(total - whole * 86400) / 86400.0L;
  return whole >= 0 ? whole + fraction : whole - fraction;
}

// Year, month and day all 0 stand for 30 November 1999 on the platform.
constexpr std::int64_t kZeroDateDay = 36494;

// Seconds from 30 December 1899 00:00 of the DATE that a load of a date
// (`day_number`), a time (`seconds`) or both must give; nullopt where the
// fields leave what the model follows (years outside 100 to 9999, an hour
// beyond 16 bits).
inline std::optional<long double> LoadedSeconds(bool date, bool time, std::int64_t day_number,
                                                std::int64_t seconds) {
  std::int64_t day = kZeroDateDay;  // a time alone has the zero date
  if (date) {
    const std::optional<Ymd> fields = FieldsOfDayNumber(day_number);
    if (!fields) return std::nullopt;
    day = DateDayOfFields(*fields);
  }
  if (!time) seconds = 0;
  if (seconds / 3600 > 32767 || seconds / 3600 < -32768) return std::nullopt;
  return day * 86400.0L + static_cast<long double>(seconds);
}

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_CALENDAR_MODEL_H_
