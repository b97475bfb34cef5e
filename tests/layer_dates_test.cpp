// The layer's dates against the days std::chrono counts and against the
// component, whose loadDate and saveDate go through a DATE.
#include <tslv/cpp/detail/dates.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <tslv/wire/calendar.h>
#include <tslv/wire/coding.h>

#include "component_fixture.h"

namespace tslv::detail {
namespace {

namespace chr = std::chrono;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Day number of 1 January 1970, the first day of the Gregorian count.
constexpr std::int64_t kUnixEpochDayNumber = 2440587;
constexpr std::int32_t kFirstDateDayNumber = 1757582;  // 1 January 100
constexpr std::int32_t kLastDateDayNumber = 5373483;   // 31 December 9999

constexpr std::int64_t Civil(int year, unsigned month, unsigned day) {
  return chr::sys_days{chr::year{year} / month / day}.time_since_epoch().count();
}

std::int64_t Count(chr::sys_days days) { return days.time_since_epoch().count(); }

// Fields read as a civil date by chrono's own arithmetic, months and days
// outside their range counting on or back; years beyond chrono's are
// brought in by whole 400-year cycles, which repeat every 146097 days.
std::int64_t CivilOfFields(const wire::DayFields& f) {
  const std::int64_t cycles = f.year / 400;
  const chr::year_month first =
      chr::year{static_cast<int>(f.year - cycles * 400)} / chr::January + chr::months{f.month - 1};
  return Count(chr::sys_days{first / 1} + chr::days{f.day - 1}) + cycles * 146097;
}

struct NamedDay {
  const char* name;
  std::int32_t day_number;
  std::int64_t days;                 // from 1 January 1970
  std::optional<std::int32_t> back;  // what DayNumberOfDays gives for that day
};

TEST(LayerDatesTest, KnownDayNumbersBothWays) {
  const NamedDay cases[] = {
      {"Year2000", 2451544, Civil(2000, 1, 1), 2451544},
      {"DateZero", 2415018, Civil(1899, 12, 30), 2415018},
      {"UnixEpoch", 2440587, 0, 2440587},
      {"FirstGregorianDay", 2299160, Civil(1582, 10, 15), 2299160},
      // The Julian fields, read as a civil date: 11 days lie between.
      {"LastJulianDay", 2299159, Civil(1582, 10, 4), 2299159},
      {"FirstDateDay", kFirstDateDayNumber, Civil(100, 1, 1), kFirstDateDayNumber},
      {"LastDateDay", kLastDateDayNumber, Civil(9999, 12, 31), kLastDateDayNumber},
      {"YearOne", 1721423, Civil(1, 1, 1), 1721423},
      // A Julian leap day that Gregorian lacks counts on to 1 March.
      {"Julian29February1500", 2268991, Civil(1500, 3, 1), 2268992},
      {"Julian1March1500", 2268992, Civil(1500, 3, 1), 2268992},
      // Before year 1 the core's years skip 0 and its days are its own: the
      // day before 1 January 1 is year -1, day 0 year -4713, and chrono's
      // astronomical years read back elsewhere.
      {"DayBeforeYearOne", 1721422, Civil(-1, 12, 31), 1721057},
      {"Zero", 0, Civil(-4713, 1, 1), -365},
      {"MinusOne", -1, Civil(-4714, 12, 31), -366},
      {"Largest", kMax, kMax - kUnixEpochDayNumber, kMax},
  };
  for (const NamedDay& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Count(DaysOfDayNumber(c.day_number)), c.days);
    EXPECT_EQ(DayNumberOfDays(chr::sys_days{chr::days{c.days}}), c.back);
  }
}

TEST(LayerDatesTest, DaysWithoutA32BitNumber) {
  const std::int64_t beyond[] = {
      kMax - kUnixEpochDayNumber + 1,
      // The Julian reading of years near -5.9 million runs 44000 days ahead.
      std::int64_t{kMin} - kUnixEpochDayNumber,
      std::int64_t{1} << 40,
      -(std::int64_t{1} << 40),
      std::numeric_limits<chr::days::rep>::max(),
      std::numeric_limits<chr::days::rep>::min(),
  };
  for (std::int64_t days : beyond) {
    EXPECT_EQ(DayNumberOfDays(chr::sys_days{chr::days{days}}), std::nullopt) << days;
  }
  EXPECT_TRUE(
      DayNumberOfDays(chr::sys_days{chr::days{std::int64_t{kMin} - kUnixEpochDayNumber + 100000}}));
}

// From 15 October 1582 on a day number is a plain count of days, to the
// end of the 32-bit range, far past chrono's years.
TEST(LayerDatesTest, GregorianDayNumbersCountDays) {
  for (std::int64_t n = 2299160; n <= kMax; n += 4093) {
    const auto number = static_cast<std::int32_t>(n);
    ASSERT_EQ(Count(DaysOfDayNumber(number)), n - kUnixEpochDayNumber) << n;
    ASSERT_EQ(DayNumberOfDays(DaysOfDayNumber(number)), number) << n;
  }
}

// Every 32-bit day number names the day of its fields, the garbled fields
// the arithmetic gives below day -1 included.
TEST(LayerDatesTest, EveryDayNumberIsItsFieldsAsACivilDate) {
  const std::int32_t ends[] = {kMin, kMin + 1, -2, -1, 1721422, 1721423, 2299159, kMax};
  for (std::int32_t n : ends) {
    EXPECT_EQ(Count(DaysOfDayNumber(n)), CivilOfFields(wire::DayNumberToFields(n))) << n;
  }
  for (std::int64_t n = kMin; n <= kMax; n += 65537) {
    const auto number = static_cast<std::int32_t>(n);
    ASSERT_EQ(Count(DaysOfDayNumber(number)), CivilOfFields(wire::DayNumberToFields(number))) << n;
  }
}

// From year 1 on every day number comes back, but for the Julian leap days
// Gregorian lacks; every day comes back, but for the days the reform
// skipped.
TEST(LayerDatesTest, RoundTripsFromYearOne) {
  for (std::int32_t n = 1721423; n < 12000000; n += 7) {
    const wire::DayFields f = wire::DayNumberToFields(n);
    if (n < 2299160 && f.month == 2 && f.day == 29 && f.year % 100 == 0 && f.year % 400 != 0) {
      continue;
    }
    ASSERT_EQ(DayNumberOfDays(DaysOfDayNumber(n)), n) << n;
  }
  const std::int64_t skipped_first = Civil(1582, 10, 5);
  const std::int64_t skipped_last = Civil(1582, 10, 14);
  for (std::int64_t days = Civil(1, 1, 1); days < 3000000; days += 5) {
    if (days >= skipped_first && days <= skipped_last) continue;
    const std::optional<std::int32_t> n = DayNumberOfDays(chr::sys_days{chr::days{days}});
    ASSERT_TRUE(n) << days;
    ASSERT_EQ(Count(DaysOfDayNumber(*n)), days) << days;
  }
}

TEST(LayerDatesTest, DateTimesFromTheirNumbers) {
  struct Case {
    std::int32_t day_number, seconds;
    chr::sys_seconds moment;
  };
  const chr::sys_days y2000{chr::year{2000} / 1 / 1};
  const Case cases[] = {
      {2451544, 49530, y2000 + chr::hours{13} + chr::minutes{45} + chr::seconds{30}},
      {2451544, 0, y2000},
      {2451544, 86399, y2000 + chr::seconds{86399}},
      // Seconds as stored, outside the day too.
      {2451544, -1, y2000 - chr::seconds{1}},
      {2451544, 90000, y2000 + chr::hours{25}},
      {2451544, kMin, y2000 + chr::seconds{kMin}},
      {kMax, 86399, chr::sys_days{chr::days{kMax - kUnixEpochDayNumber}} + chr::seconds{86399}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day_number << " " << c.seconds);
    EXPECT_EQ(MomentOfNumbers({c.day_number, c.seconds}), c.moment);
    const std::optional<DateTimeNumbers> back = NumbersOfMoment(c.moment);
    ASSERT_TRUE(back);
    if (c.seconds >= 0 && c.seconds < 86400) {
      EXPECT_EQ(back->day_number, c.day_number);
      EXPECT_EQ(back->seconds, c.seconds);
    } else {
      EXPECT_EQ(MomentOfNumbers(*back), c.moment);
      EXPECT_GE(back->seconds, 0);
      EXPECT_LT(back->seconds, 86400);
    }
  }
  const std::optional<DateTimeNumbers> before = NumbersOfMoment(chr::sys_seconds{chr::seconds{-1}});
  ASSERT_TRUE(before);
  EXPECT_EQ(before->day_number, kUnixEpochDayNumber - 1);
  EXPECT_EQ(before->seconds, 86399);
  EXPECT_FALSE(NumbersOfMoment(chr::sys_days{chr::days{kMax - kUnixEpochDayNumber + 1}}));
  // Its seconds carry the last day's moment past every day number.
  EXPECT_FALSE(NumbersOfMoment(MomentOfNumbers({kMax, kMax})));
}

// The component reads a day number through a DATE, which holds the years
// 100 to 9999; there both ways give the same day.
class LayerDatesComponentTest : public ComponentTest {
 protected:
  static chr::sys_days DayOfDate(DATE date) {
    return chr::sys_days{chr::year{1899} / 12 / 30} + chr::days{static_cast<std::int64_t>(date)};
  }
  static DATE DateOfDay(chr::sys_days day) {
    return static_cast<DATE>((day - chr::sys_days{chr::year{1899} / 12 / 30}).count());
  }
};

TEST_F(LayerDatesComponentTest, LoadDateGivesTheSameDays) {
  std::vector<std::int32_t> numbers = {
      kFirstDateDayNumber, 2268991, 2268992, 2299159, 2299160, 2415018, 2451544,
      kLastDateDayNumber};
  for (std::int32_t n = kFirstDateDayNumber; n <= kLastDateDayNumber; n += 331)
    numbers.push_back(n);
  std::vector<BYTE> bytes(4 * numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    wire::EncodeFixed32(bytes.data() + 4 * i, static_cast<std::uint32_t>(numbers[i]));
  }
  Open(bytes);
  for (std::int32_t n : numbers) {
    DATE date = -1e9;
    ASSERT_EQ(S_OK, tslv_->loadDate(&date, &end_));
    ASSERT_EQ(VARIANT_FALSE, end_);
    ASSERT_EQ(DayOfDate(date), DaysOfDayNumber(n)) << n;
  }
}

TEST_F(LayerDatesComponentTest, SaveDateWritesTheSameNumbers) {
  std::vector<chr::sys_days> days;
  // The days the reform skipped first: they count on in the Julian calendar.
  for (unsigned d = 5; d <= 14; ++d) days.push_back(chr::year{1582} / 10 / d);
  for (const auto& edge :
       {chr::year{100} / 1 / 1, chr::year{1500} / 2 / 28, chr::year{1500} / 3 / 1,
        chr::year{1582} / 10 / 4, chr::year{1582} / 10 / 15, chr::year{9999} / 12 / 31}) {
    days.push_back(edge);
  }
  for (std::int64_t d = Civil(100, 1, 1); d <= Civil(9999, 12, 31); d += 307) {
    days.push_back(chr::sys_days{chr::days{d}});
  }
  for (chr::sys_days day : days) ASSERT_EQ(S_OK, tslv_->saveDate(DateOfDay(day)));
  const std::vector<BYTE> written = CSSTSLVTestPeer::Body(tslv_);
  ASSERT_EQ(written.size(), 4 * days.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto saved = static_cast<std::int32_t>(wire::DecodeFixed32(written.data() + 4 * i));
    ASSERT_EQ(DayNumberOfDays(days[i]), saved) << Count(days[i]);
  }
  // 5 October 1582 has the number of 15 October.
  EXPECT_EQ(DayNumberOfDays(chr::year{1582} / 10 / 5), 2299160);
  EXPECT_EQ(DayNumberOfDays(chr::year{1582} / 10 / 14), 2299169);
}

}  // namespace
}  // namespace tslv::detail
