// DATE <-> SYSTEMTIME in the proleptic Gregorian calendar, the calendar of
// the platform's automation dates.
#include <cmath>
#include <cstdint>

#include <tslv/platform/oleauto.h>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// 1 January 100 and 31 December 9999, as days from 30 December 1899. A
// negative DATE's time counts forward from its day, so every moment of the
// first day lies between its day and the day before it.
constexpr std::int64_t kFirstDay = -657434;
constexpr std::int64_t kLastDay = 2958465;
constexpr double kBeforeFirstDate = kFirstDay - 1.0;
constexpr double kPastLastDate = kLastDay + 1.0;

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 1 March of year 0, counting in eras of 400 years (146097 days)
// that each begin on 1 March; a year then ends with its leap day.
constexpr std::int64_t DaysFromMarchZero(std::int64_t year, unsigned month, unsigned day) {
  if (month <= 2) --year;
  const std::int64_t era = FloorDiv(year, 400);
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned march_month = month > 2 ? month - 3 : month + 9;
  const unsigned day_of_year = (153 * march_month + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

constexpr std::int64_t kEpoch = DaysFromMarchZero(1899, 12, 30);

constexpr std::int64_t DaysFromEpoch(std::int64_t year, unsigned month, unsigned day) {
  return DaysFromMarchZero(year, month, day) - kEpoch;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate CivilFromEpochDays(std::int64_t days) {
  const std::int64_t from_march_zero = days + kEpoch;
  const std::int64_t era = FloorDiv(from_march_zero, 146097);
  const auto day_of_era = static_cast<unsigned>(from_march_zero - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned march_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * march_month + 2) / 5 + 1;
  const unsigned month = march_month < 10 ? march_month + 3 : march_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

static_assert(DaysFromEpoch(2000, 1, 1) == 36526);
static_assert(DaysFromEpoch(100, 1, 1) == kFirstDay);
static_assert(DaysFromEpoch(9999, 12, 31) == kLastDay);

}  // namespace

INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* lpSystemTime) {
  if (lpSystemTime == nullptr) return FALSE;
  if (!(vtime > kBeforeFirstDate && vtime < kPastLastDate)) return FALSE;  // NaN fails too

  // Both parts are exact: the whole part of a double in range, and the
  // difference between a double and its whole part.
  const double whole = std::trunc(vtime);
  std::int64_t day = static_cast<std::int64_t>(whole);
  auto seconds = static_cast<std::int64_t>(std::round(std::fabs(vtime - whole) * kSecondsPerDay));
  if (seconds == kSecondsPerDay) {
    ++day;
    seconds = 0;
  }
  // Rounding up from 31 December 9999 23:59:59.5 would leave the range.
  if (day > kLastDay) return FALSE;

  const CivilDate date = CivilFromEpochDays(day);
  lpSystemTime->wYear = static_cast<WORD>(date.year);
  lpSystemTime->wMonth = static_cast<WORD>(date.month);
  lpSystemTime->wDay = static_cast<WORD>(date.day);
  // 30 December 1899 was a Saturday.
  lpSystemTime->wDayOfWeek = static_cast<WORD>(((day + 6) % 7 + 7) % 7);
  lpSystemTime->wHour = static_cast<WORD>(seconds / 3600);
  lpSystemTime->wMinute = static_cast<WORD>(seconds / 60 % 60);
  lpSystemTime->wSecond = static_cast<WORD>(seconds % 60);
  lpSystemTime->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, DOUBLE* pvtime) {
  if (lpSystemTime == nullptr || pvtime == nullptr) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  if (st.wMonth > 12 || st.wDay > 31 || st.wYear > 9999) return FALSE;

  // Year, month and day all 0 are no exception: 30 November 1999.
  std::int64_t year = st.wYear;
  if (year < 50) {
    year += 2000;
  } else if (year < 100) {
    year += 1900;
  }
  unsigned month = st.wMonth;
  if (month == 0) {
    --year;
    month = 12;
  }
  // Day 0 and days past the month's end count on from the first.
  const std::int64_t day = DaysFromEpoch(year, month, 1) + st.wDay - 1;
  const std::int64_t time = std::int64_t{static_cast<SHORT>(st.wHour)} * 3600 +
                            std::int64_t{static_cast<SHORT>(st.wMinute)} * 60 +
                            static_cast<SHORT>(st.wSecond);
  const std::int64_t total = day * kSecondsPerDay + time;

  // A negative DATE keeps its day in the whole part and its time of day,
  // always counted forward, in the fraction.
  const std::int64_t whole = FloorDiv(total, kSecondsPerDay);
  const double fraction =
      static_cast<double>(total - whole * kSecondsPerDay) / static_cast<double>(kSecondsPerDay);
  *pvtime =
      whole >= 0 ? static_cast<double>(whole) + fraction : static_cast<double>(whole) - fraction;
  return TRUE;
}
