/*
 * Checks the conversions between calendar dates, day numbers and weekdays, and between seconds and
 * time of day, using known pairs and long sweeps. Dates up to 4 October 1582 are Julian and dates
 * from 15 October 1582 are Gregorian, with consecutive day numbers across the gap. The walk over
 * every date takes its expected numbers from the Julian arithmetic in the helpers before the gap
 * and from std::chrono after it, so the conversions are not just compared with each other. Results
 * are held in 16-bit fields, so negative years, hours, minutes and seconds are expected in wrapped
 * form.
 */
#include <tslv/wire/calendar.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tslv::wire {
namespace {

namespace chr = std::chrono;

// Julian Day Number minus 1 of 1 January 1970, to carry chrono's day count over.
constexpr std::int64_t kUnixEpochDayNumber = 2440587;

// Valid for the Gregorian side only: chrono extends Gregorian rules backwards, so before 15
// October 1582 it would disagree with the Julian dates expected here.
std::int64_t GregorianDayNumber(chr::year_month_day date) {
  return chr::sys_days{date}.time_since_epoch().count() + kUnixEpochDayNumber;
}

// Century years are leap years too, so 1500 has a 29 February.
bool IsJulianLeapYear(int year) { return year % 4 == 0; }

int JulianMonthLength(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsJulianLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days since 1 January of year 1 in the Julian calendar, whose day number is
// 1721423.
std::int64_t JulianDayNumber(int year, int month, int day) {
  // The division counts the leap days of the completed years. For 4 October 1582 this gives 577065
  // + 395; the nine full months add 273 and the day adds 3, and with 1721423 the result is
  // 2299159.
  std::int64_t days = std::int64_t{year - 1} * 365 + (year - 1) / 4;
  for (int m = 1; m < month; ++m) days += JulianMonthLength(year, m);
  return days + day - 1 + 1721423;
}

// The year is narrowed to 16 unsigned bits before comparing, so a caller may pass either -1 or
// 65535 for the year before year 1.
void ExpectDate(CalendarDate got, int year, int month, int day) {
  EXPECT_EQ(got.year, static_cast<std::uint16_t>(year));
  EXPECT_EQ(got.month, month);
  EXPECT_EQ(got.day, day);
}

struct DatePair {
  int year, month, day;
  std::int32_t day_number;
};

TEST(CalendarTest, KnownDayNumbersBothWays) {
  // The pairs sit on the calendar's edges: 29 February 1500 exists only in the Julian calendar,
  // the two 1582 dates are neighbours, and 28 February 1700 is followed directly by 1 March
  // because Gregorian 1700 is not a leap year.
  const DatePair cases[] = {
      {1, 1, 1, 1721423},     {100, 1, 1, 1757582},    {1500, 2, 29, 2268991},
      {1582, 10, 4, 2299159}, {1582, 10, 15, 2299160}, {1700, 2, 28, 2342030},
      {1700, 3, 1, 2342031},  {1899, 12, 30, 2415018}, {1926, 11, 13, 2424832},
      {2000, 1, 1, 2451544},  {9999, 12, 31, 5373483},
  };
  for (const DatePair& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(
        DateToDayNumber(static_cast<std::int16_t>(c.year), static_cast<std::uint16_t>(c.month),
                        static_cast<std::uint16_t>(c.day)),
        c.day_number);
    ExpectDate(DayNumberToDate(c.day_number), c.year, c.month, c.day);
  }
}

TEST(CalendarTest, YearBeforeOneIsMinusOne) {
  // There is no year 0: the day before 1 January of year 1 belongs to year -1, which reads as
  // 65535 in the unsigned field.
  ExpectDate(DayNumberToDate(1721422), 65535, 12, 31);
  ExpectDate(DayNumberToDate(1721423), 1, 1, 1);
}

// The ten dates that never existed share numbers with real Gregorian ones, so they do not round
// trip: 10 October is 2299160 + 5, which converts back to 20 October.
TEST(CalendarTest, SkippedReformDaysCountOnInJulian) {
  EXPECT_EQ(DateToDayNumber(1582, 10, 5), 2299160);
  EXPECT_EQ(DateToDayNumber(1582, 10, 14), 2299169);
  const std::int32_t tenth = DateToDayNumber(1582, 10, 10);
  EXPECT_EQ(tenth, 2299165);
  ExpectDate(DayNumberToDate(tenth), 1582, 10, 20);
}

TEST(CalendarTest, OutOfRangeFieldsStillGiveANumber) {
  // Zero fields are computed with, not rejected; the result lies 397 days before 1 January of year
  // 1.
  EXPECT_EQ(DateToDayNumber(0, 0, 0), 1721026);
  // Extreme 16-bit fields stay inside 32 bits.
  const std::int32_t top = DateToDayNumber(32767, 65535, 65535);
  const std::int32_t bottom = DateToDayNumber(-32768, 0, 0);
  EXPECT_GT(top, DateToDayNumber(32767, 12, 31));
  EXPECT_LT(bottom, DateToDayNumber(-32768, 1, 1));
}

TEST(CalendarTest, EveryDateFromYear100To9999) {
  std::int64_t previous = 0;
  std::int64_t dates = 0;
  auto check = [&](int year, int month, int day, std::int64_t expected) {
    const std::int32_t number =
        DateToDayNumber(static_cast<std::int16_t>(year), static_cast<std::uint16_t>(month),
                        static_cast<std::uint16_t>(day));
    const CalendarDate back = DayNumberToDate(number);
    // The comparison with the previous number is skipped for the first date, which has no
    // predecessor. Because the state carries over from the Julian loop to the Gregorian one, it
    // also proves that the two sides join without a gap.
    if (number != expected || back.year != year || back.month != month || back.day != day ||
        (dates > 0 && number != previous + 1)) {
      ADD_FAILURE() << year << "-" << month << "-" << day << ": day number " << number
                    << ", expected " << expected << ", previous " << previous << ", back "
                    << back.year << "-" << back.month << "-" << back.day;
      // The caller stops at the first mismatch, since one wrong step could otherwise report
      // millions of dates.
      return false;
    }
    previous = number;
    ++dates;
    return true;
  };

  // Julian side, 1 January 100 to 4 October 1582.
  for (int year = 100; year <= 1582; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= JulianMonthLength(year, month); ++day) {
        // The break leaves only the day loop; November and December 1582 then break on their first
        // day.
        if (year == 1582 && (month > 10 || (month == 10 && day > 4))) break;
        if (!check(year, month, day, JulianDayNumber(year, month, day))) return;
      }
    }
  }
  EXPECT_EQ(previous, 2299159);

  // Gregorian side, 15 October 1582 to 31 December 9999.
  const chr::sys_days first{chr::year{1582} / 10 / 15};
  const chr::sys_days last{chr::year{9999} / 12 / 31};
  for (chr::sys_days d = first; d <= last; d += chr::days{1}) {
    const chr::year_month_day ymd{d};
    if (!check(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())), GregorianDayNumber(ymd))) {
      return;
    }
  }
  EXPECT_EQ(previous, 5373483);
  // Both ends are included, hence the 1: the walk must visit 3615902 dates.
  EXPECT_EQ(dates, 5373483 - 1757582 + 1);
}

TEST(CalendarTest, DayOfWeekMatchesTheRealWeekday) {
  EXPECT_EQ(DayOfWeek(2451544), 6);  // 1 January 2000, Saturday
  EXPECT_EQ(DayOfWeek(2299160), 5);  // 15 October 1582, Friday
  EXPECT_EQ(DayOfWeek(2415018), 6);  // 30 December 1899, Saturday
  EXPECT_EQ(DayOfWeek(-2), 0);
  // Day numbers count days without regard to calendar; chrono's proleptic
  // days are the same days.
  for (std::int32_t n = -2; n <= 6000000; n += 997) {
    const chr::weekday weekday{chr::sys_days{chr::days{n - kUnixEpochDayNumber}}};
    ASSERT_EQ(DayOfWeek(n), weekday.c_encoding()) << n;
  }
}

TEST(CalendarTest, RoundTripsFromYearOneToYear32767) {
  const std::int32_t first = 1721423;
  const std::int32_t last = DateToDayNumber(32767, 12, 31);
  ExpectDate(DayNumberToDate(last), 32767, 12, 31);
  for (std::int32_t n = first; n <= last; n += 3) {
    const CalendarDate date = DayNumberToDate(n);
    ASSERT_GE(date.month, 1) << n;
    ASSERT_LE(date.month, 12) << n;
    ASSERT_GE(date.day, 1) << n;
    ASSERT_LE(date.day, 31) << n;
    // The year goes back in as a signed 16-bit value, which is why the sweep ends at year 32767.
    ASSERT_EQ(DateToDayNumber(static_cast<std::int16_t>(date.year), date.month, date.day), n) << n;
  }
}

TEST(CalendarTest, ExtremeDayNumbers) {
  // Built with the undefined-behaviour sanitizer, this sweeps the whole
  // 32-bit range for overflow and out-of-range conversions.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t extremes[] = {kMin, kMin + 1, -1721423, -2,       -1,
                                   0,    2299159,  2299160,  kMax - 1, kMax};
  for (std::int32_t n : extremes) {
    SCOPED_TRACE(n);
    // The date is not checked, because at the far ends the year, in the millions, cannot fit in 16
    // bits.
    DayNumberToDate(n);
    // Read as signed, because far negative day numbers may leave a negative remainder; only its
    // size is bounded here.
    const auto weekday = static_cast<std::int16_t>(DayOfWeek(n));
    EXPECT_GT(weekday, -7);
    EXPECT_LT(weekday, 7);
  }
  // Far beyond the Gregorian years a date still has a month and a day.
  for (std::int64_t n = 2299160; n <= kMax; n += 65521) {
    const CalendarDate date = DayNumberToDate(static_cast<std::int32_t>(n));
    ASSERT_GE(date.month, 1) << n;
    ASSERT_LE(date.month, 12) << n;
    ASSERT_GE(date.day, 1) << n;
    ASSERT_LE(date.day, 31) << n;
  }
  for (std::int64_t n = kMin; n < 0; n += 65521) DayNumberToDate(static_cast<std::int32_t>(n));
}

struct TimePair {
  std::int32_t seconds;
  int hour, minute, second;
};

TEST(CalendarTest, SecondsOfDay) {
  // Hours are not wrapped at 24, so 90000 seconds is 25:00:00. Negative input is split towards
  // zero with the sign on each part: -3661 gives -1, -1 and -1.
  const TimePair cases[] = {
      {0, 0, 0, 0},      {49530, 13, 45, 30}, {86399, 23, 59, 59},
      {90000, 25, 0, 0}, {-1, 0, 0, -1},      {-3661, -1, -1, -1},
  };
  for (const TimePair& c : cases) {
    SCOPED_TRACE(c.seconds);
    const TimeOfDay time = SecondsToTimeOfDay(c.seconds);
    EXPECT_EQ(time.hour, static_cast<std::uint16_t>(c.hour));
    EXPECT_EQ(time.minute, static_cast<std::uint16_t>(c.minute));
    EXPECT_EQ(time.second, static_cast<std::uint16_t>(c.second));
    // Negative parts are stored wrapped, for example -1 as 65535, so they cannot be added back to
    // the original seconds.
    if (c.seconds >= 0) {
      EXPECT_EQ(TimeOfDayToSeconds(time.hour, time.minute, time.second), c.seconds);
    }
  }
  EXPECT_EQ(TimeOfDayToSeconds(65535, 65535, 65535), 239923635);
}

TEST(CalendarTest, SecondsRoundTripWhileTheHourFits) {
  // The bound is the first value whose hour, 65536, no longer fits in 16 bits. The step of 59
  // shares no factor with 3600, so every pairing of minute and second occurs.
  for (std::int32_t s = 0; s < 65536 * 3600; s += 59) {
    const TimeOfDay time = SecondsToTimeOfDay(s);
    ASSERT_LT(time.minute, 60);
    ASSERT_LT(time.second, 60);
    ASSERT_EQ(TimeOfDayToSeconds(time.hour, time.minute, time.second), s);
  }
}

TEST(CalendarTest, ExtremeSeconds) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  for (std::int64_t s : {std::int64_t{kMin}, std::int64_t{kMin} + 1, std::int64_t{kMax}}) {
    const TimeOfDay time = SecondsToTimeOfDay(static_cast<std::int32_t>(s));
    const auto minute = static_cast<std::int16_t>(time.minute);
    const auto second = static_cast<std::int16_t>(time.second);
    EXPECT_LT(minute > 0 ? minute : -minute, 60);
    EXPECT_LT(second > 0 ? second : -second, 60);
    // The hour is the low 16 bits of the whole hours.
    const std::int64_t hours = (s - minute * 60 - second) / 3600;
    // Taking away the minutes and seconds must leave whole hours. For the maximum, 2147483647, the
    // remainder is 14 minutes and 7 seconds, and the 596523 hours are stored as 6699.
    EXPECT_EQ((s - minute * 60 - second) % 3600, 0);
    EXPECT_EQ(time.hour, static_cast<std::uint16_t>(hours));
  }
}

}  // namespace
}  // namespace tslv::wire
