// Dates and times: the day numbers and seconds each save writes, the DATE
// each load makes of them, short reads, stream faults, and round trips of
// date-times over the whole range of DATE.
#include <cmath>
#include <cstddef>
#include <functional>
#include <tuple>

#include "component_fixture.h"
#include "nothrow_allocations.h"
#include "test_stream.h"
#include "ways_in.h"

namespace {

DATE DateOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME fields{};
  fields.wYear = year;
  fields.wMonth = month;
  fields.wDay = day;
  fields.wHour = hour;
  fields.wMinute = minute;
  fields.wSecond = second;
  DATE date = 0;
  SystemTimeToVariantTime(&fields, &date);
  return date;
}

struct SaveCase {
  const char* name;
  std::function<HRESULT(ISTSLV3*)> save;
  const char* bytes;
};

class DateSaveTest : public ComponentTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(DateSaveTest, WritesTheNumbers) {
  const SaveCase& c = GetParam();
  EXPECT_EQ(c.bytes, Written([&](ISTSLV3* t) { EXPECT_EQ(S_OK, c.save(t)); }));
}

const SaveCase kSaves[] = {
    {"Date2000", [](ISTSLV3* t) { return t->saveDate(36526.0); }, "00 25 68 58"},
    {"DateDropsTheTime", [](ISTSLV3* t) { return t->saveDate(36526.75); }, "00 25 68 58"},
    {"DateOfDayZero", [](ISTSLV3* t) { return t->saveDate(0.0); }, "00 24 D9 AA"},
    {"FirstGregorianDay", [](ISTSLV3* t) { return t->saveDate(DateOf(1582, 10, 15)); },
     "00 23 15 18"},
    {"LastJulianDay", [](ISTSLV3* t) { return t->saveDate(DateOf(1582, 10, 4)); }, "00 23 15 17"},
    {"SkippedDayCountsOn", [](ISTSLV3* t) { return t->saveDate(DateOf(1582, 10, 10)); },
     "00 23 15 1D"},
    {"Noon", [](ISTSLV3* t) { return t->saveTime(0.5); }, "00 00 A8 C0"},
    {"NoonOfADay", [](ISTSLV3* t) { return t->saveTime(36526.5); }, "00 00 A8 C0"},
    {"TimeBelowTheSecondIsDropped", [](ISTSLV3* t) { return t->saveTime(0.5 + 0.3 / 86400); },
     "00 00 A8 C0"},
    {"TimeOfANegativeDate", [](ISTSLV3* t) { return t->saveTime(-1.25); }, "00 00 54 60"},
    {"DateTime", [](ISTSLV3* t) { return t->saveDateTime(DateOf(2000, 1, 1, 13, 45, 30)); },
     "00 25 68 58 00 00 C1 7A"},
    {"LastSecond", [](ISTSLV3* t) { return t->saveDateTime(DateOf(9999, 12, 31, 23, 59, 59)); },
     "00 51 FE 2B 00 01 51 7F"},
};

INSTANTIATE_TEST_SUITE_P(Saves, DateSaveTest, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

// A DATE the conversion refuses has no fields to write: every save of it
// fails and writes nothing, where it used to write fields it never filled
// (the day number 1721026, which reads back as another date).
class RefusedDateTest : public ComponentTest, public ::testing::WithParamInterface<DATE> {};

TEST_P(RefusedDateTest, IsNotWritten) {
  const DATE date = GetParam();
  EXPECT_EQ("01", Written([&](ISTSLV3* t) {
              EXPECT_EQ(S_OK, t->saveByte(1));
              EXPECT_EQ(E_INVALIDARG, t->saveDate(date));
              EXPECT_EQ(E_INVALIDARG, t->saveTime(date));
              EXPECT_EQ(E_INVALIDARG, t->saveDateTime(date));
            }));
}

INSTANTIATE_TEST_SUITE_P(Saves, RefusedDateTest,
                         ::testing::Values(NAN, HUGE_VAL, -HUGE_VAL, -657435.0, 2958466.0,
                                           3e6 + 0.5,
                                           // 31 December 9999 23:59:59.9, rounded past the range
                                           2958465.0 + 86399.9 / 86400));

using DateLoad = HRESULT (*)(ISTSLV3*, DATE*, VARIANT_BOOL*);
HRESULT LoadDate(ISTSLV3* t, DATE* date, VARIANT_BOOL* end) { return t->loadDate(date, end); }
HRESULT LoadTime(ISTSLV3* t, DATE* date, VARIANT_BOOL* end) { return t->loadTime(date, end); }
HRESULT LoadDateTime(ISTSLV3* t, DATE* date, VARIANT_BOOL* end) {
  return t->loadDateTime(date, end);
}
constexpr DateLoad kDateLoads[] = {LoadDate, LoadTime, LoadDateTime};

struct LoadCase {
  const char* name;
  const char* bytes;
  DateLoad load;
  DATE date;
  VARIANT_BOOL end;
  ULONG consumed;
};

const VARIANT_BOOL T_ = VARIANT_TRUE;
const VARIANT_BOOL F_ = VARIANT_FALSE;

// What a row gives over a way in. Each number comes in a Read of 4 bytes,
// which pieces of fewer cut: the end of the data there, the number what the
// bytes that arrived give with zeros after. loadDateTime reads the seconds
// after a cut day number all the same, from the bytes that follow, and its
// flag stays set. The DATE made of the numbers is the same on every way
// in, and the memory rows pin it: here it is the one initRead's load makes
// of the numbers as they arrived.
LoadCase Over(const WayIn& way, const LoadCase& c) {
  const std::vector<BYTE> bytes = Hex(c.bytes);
  const std::size_t numbers = c.load == LoadDateTime ? 2 : 1;
  std::vector<BYTE> arrived;
  std::size_t at = 0;
  bool cut = false;
  for (std::size_t i = 0; i < numbers; ++i) {
    const std::size_t left = bytes.size() - at;
    cut = cut || CutByPieces(way, 4, left);
    const ULONG got = Delivered(way, 4, left);
    arrived.insert(arrived.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + got));
    arrived.resize(4 * (i + 1));
    at += got;
  }
  if (!cut) return c;
  LoadCase over = c;
  over.end = VARIANT_TRUE;
  over.consumed = static_cast<ULONG>(at);
  ReadInMemory(arrived, [&](ISTSLV3* t) {
    VARIANT_BOOL end = VARIANT_FALSE;
    EXPECT_EQ(S_OK, c.load(t, &over.date, &end));
  });
  return over;
}

class DateLoadTest : public ComponentTest,
                     public ::testing::WithParamInterface<std::tuple<LoadCase, WayIn>> {
 protected:
  WayInData in_;
};

TEST_P(DateLoadTest, MakesTheDate) {
  const auto& [row, way] = GetParam();
  const LoadCase c = Over(way, row);
  ASSERT_EQ(S_OK, in_.Open(tslv_, way, Hex(c.bytes)));
  DATE date = -7.0;
  end_ = 5;
  EXPECT_EQ(S_OK, c.load(tslv_, &date, &end_));
  EXPECT_NEAR(c.date, date, 1e-9);
  EXPECT_EQ(c.end, end_);
  EXPECT_EQ(0u - c.consumed, Unread());
}

// The DATE loadTime makes of a time: the conversion reads the date fields,
// all 0, as 30 November 1999 (year 0 is 2000, month 0 the December before,
// day 0 that month's last day before), and the time is the fraction.
DATE TimeOnly(int hour, int minute, int second) {
  return 36494.0 + ((hour * 60 + minute) * 60 + second) / 86400.0;
}

const LoadCase kLoads[] = {
    {"Date2000", "00 25 68 58 FF", LoadDate, 36526.0, F_, 4},
    {"DayZero", "00 24 D9 AA", LoadDate, 0.0, F_, 4},
    {"FirstGregorianDay", "00 23 15 18", LoadDate, DateOf(1582, 10, 15), F_, 4},
    {"LastJulianDay", "00 23 15 17", LoadDate, DateOf(1582, 10, 4), F_, 4},
    {"SkippedDayLoadsLater", "00 23 15 1D", LoadDate, DateOf(1582, 10, 20), F_, 4},
    // 00 25 00 00 is day 2424832.
    {"CutDate", "00 25", LoadDate, DateOf(1926, 11, 13), T_, 2},
    // Day 0 lies far outside what a DATE holds: the conversion writes nothing.
    {"NoDate", "", LoadDate, 0.0, T_, 0},
    {"NegativeDayNumber", "FF FF FF FF", LoadDate, 0.0, F_, 4},
    {"Noon", "00 00 A8 C0", LoadTime, TimeOnly(12, 0, 0), F_, 4},
    {"LastSecondOfTheDay", "00 01 51 7F", LoadTime, TimeOnly(23, 59, 59), F_, 4},
    {"HourBeyondTheDay", "00 01 5F 90", LoadTime, TimeOnly(25, 0, 0), F_, 4},
    {"CutTime", "00 01", LoadTime, TimeOnly(18, 12, 16), T_, 2},  // 65536 s
    {"DateTime", "00 25 68 58 00 00 C1 7A", LoadDateTime, DateOf(2000, 1, 1, 13, 45, 30), F_, 8},
    {"DateTimeWithoutSeconds", "00 25 68 58", LoadDateTime, 36526.0, T_, 4},
    {"DateTimeCutInTheSeconds", "00 25 68 58 00 00 C1", LoadDateTime,
     DateOf(2000, 1, 1, 13, 43, 28), T_, 7},                             // 0xC100 = 49408 s
    {"DateTimeCutInTheDate", "00 25 68", LoadDateTime, 36438.0, T_, 3},  // day 0x256800
};

INSTANTIATE_TEST_SUITE_P(Loads, DateLoadTest,
                         ::testing::Combine(::testing::ValuesIn(kLoads),
                                            ::testing::ValuesIn(kWaysIn)),
                         RowAndWay<LoadCase>);

using DateTest = ComponentTest;

TEST_F(DateTest, NullArgumentsAndNoMainStreamTouchNothing) {
  DATE date = 3.5;
  end_ = 5;
  for (DateLoad load : kDateLoads) {
    EXPECT_EQ(E_UNEXPECTED, load(tslv_, &date, &end_));  // no main stream yet
  }
  Open(Hex("00 25 68 58 00 00 C1 7A"));
  for (DateLoad load : kDateLoads) {
    EXPECT_EQ(E_UNEXPECTED, load(tslv_, nullptr, &end_));
    EXPECT_EQ(E_UNEXPECTED, load(tslv_, &date, nullptr));
  }
  EXPECT_EQ(3.5, date);
  EXPECT_EQ(5, end_);
  EXPECT_EQ(0u, Unread());
}

// A body is there from the instance's creation on: saves need no record.
TEST_F(DateTest, SavesNeedNoRecordOpen) {
  EXPECT_EQ(S_OK, tslv_->saveDate(36526.0));
  EXPECT_EQ(S_OK, tslv_->saveTime(36526.5));
  EXPECT_EQ(Hex("00 25 68 58 00 00 A8 C0"), CSSTSLVTestPeer::Body(tslv_));
}

// Every DATE of whole seconds from 1 January 100 to 31 December 9999 comes
// back with the same calendar fields, negative DATEs included (their time
// of day is the fraction's absolute value).
TEST_F(DateTest, DateTimesRoundTripOverTheWholeRange) {
  // The first moments of the range, its lowest DATE (1 January 100 23:59:59),
  // its last second, and DATEs around 0.
  std::vector<DATE> dates = {-657434.0,
                             -657434.5,
                             -657434.0 - 86399.0 / 86400,
                             -657433.0 - 86399.0 / 86400,
                             2958465.0 + 86399.0 / 86400,
                             -1.25,
                             -0.25,
                             -0.0,
                             0.0,
                             0.99998842592592593};
  unsigned state = 12345;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245u + 12345u;
    const double day = -657434.0 + static_cast<double>(state % (2958466u + 657434u));
    state = state * 1103515245u + 12345u;
    const double fraction = static_cast<double>((state >> 8) % 86400) / 86400;
    dates.push_back(day < 0 ? day - fraction : day + fraction);
  }
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
  for (DATE d : dates) ASSERT_EQ(S_OK, tslv_->saveDateTime(d));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  ASSERT_EQ(8 * dates.size(), hdr.byteValueLength);
  int checked = 0;
  for (DATE d : dates) {
    DATE got = 0;
    ASSERT_EQ(S_OK, tslv_->loadDateTime(&got, &end_));
    SYSTEMTIME want{}, back{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &want));
    ASSERT_TRUE(VariantTimeToSystemTime(got, &back)) << d;
    // The days the 1582 reform skipped load ten days later.
    if (want.wYear == 1582 && want.wMonth == 10 && want.wDay >= 5 && want.wDay <= 14) continue;
    ++checked;
    EXPECT_EQ(
        std::make_tuple(want.wYear, want.wMonth, want.wDay, want.wHour, want.wMinute, want.wSecond),
        std::make_tuple(back.wYear, back.wMonth, back.wDay, back.wHour, back.wMinute, back.wSecond))
        << "DATE " << d << " came back as " << got;
  }
  EXPECT_GE(checked, 4000);
  EXPECT_EQ(0u, Unread());
}

TEST_F(DateTest, DatesAndTimesRoundTripAlone) {
  const DATE d = DateOf(1776, 7, 4, 9, 30, 15);
  ASSERT_EQ(S_OK, tslv_->initWrite());
  ASSERT_EQ(S_OK, tslv_->startRecord(1, CSSTSLV::kDefaultSchema));
  ASSERT_EQ(S_OK, tslv_->saveDate(d));
  ASSERT_EQ(S_OK, tslv_->saveTime(d));
  ASSERT_EQ(S_OK, tslv_->endRecord());
  ASSERT_EQ(S_OK, tslv_->reset());
  TSLVHeaderDataTag hdr{};
  ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
  DATE date = 0, time = 0;
  ASSERT_EQ(S_OK, tslv_->loadDate(&date, &end_));
  ASSERT_EQ(S_OK, tslv_->loadTime(&time, &end_));
  EXPECT_EQ(DateOf(1776, 7, 4), date);
  EXPECT_NEAR(TimeOnly(9, 30, 15), time, 1e-12);
}

// The system's conversions, the same on every system: the ends of the range
// of DATE and the zero date that loadTime hands on.
TEST(DateConversionTest, RangeEndsAndTheZeroDate) {
  struct Case {
    DATE date;
    WORD year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {-657434.0, 100, 1, 1, 0, 0, 0},
      {-657434.5, 100, 1, 1, 12, 0, 0},  // a negative DATE's time counts forward
      {-657434.0 - 86399.0 / 86400, 100, 1, 1, 23, 59, 59},
      {2958465.0 + 86399.0 / 86400, 9999, 12, 31, 23, 59, 59},
      {36494.5, 1999, 11, 30, 12, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
    EXPECT_EQ(std::make_tuple(c.year, c.month, c.day, c.hour, c.minute, c.second),
              std::make_tuple(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond));
    EXPECT_NEAR(c.date, DateOf(c.year, c.month, c.day, c.hour, c.minute, c.second), 1e-9);
  }
  for (DATE outside : {-657435.0, 2958466.0}) {
    SYSTEMTIME st{};
    EXPECT_FALSE(VariantTimeToSystemTime(outside, &st)) << outside;
  }
  EXPECT_EQ(36494.5, DateOf(0, 0, 0, 12, 0, 0));
  EXPECT_NEAR(36495.0 + 1.0 / 24, DateOf(0, 0, 0, 25, 0, 0), 1e-9);
}

class DateReadFaultTest : public HostStreamTest {
 protected:
  DateReadFaultTest() : HostStreamTest("00 25 68 58 00 00 C1 7A") {}
};

TEST_F(DateReadFaultTest, FailingReadGivesTheStreamsCodeAndDateZero) {
  stream_.read_failure = STG_E_INVALIDHANDLE;
  for (DateLoad load : kDateLoads) {
    DATE date = 9.0;
    end_ = 5;
    EXPECT_EQ(STG_E_INVALIDHANDLE, load(tslv_, &date, &end_));
    EXPECT_EQ(0.0, date);
    EXPECT_EQ(VARIANT_FALSE, end_);
  }
  EXPECT_EQ(0u, Unread());
}

TEST_F(DateReadFaultTest, FailingSecondsReadKeepsTheDayNumberRead) {
  stream_.read_failure = STG_E_INVALIDHANDLE;
  stream_.reads_until_failure = 1;
  DATE date = 9.0;
  EXPECT_EQ(STG_E_INVALIDHANDLE, tslv_->loadDateTime(&date, &end_));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(0u - 4u, Unread());
}

TEST_F(DateReadFaultTest, TheStreamsSuccessCodeIsNotPassedOn) {
  stream_.read_success = S_FALSE;
  DATE date = 0;
  EXPECT_EQ(S_OK, tslv_->loadDateTime(&date, &end_));
  EXPECT_EQ(DateOf(2000, 1, 1, 13, 45, 30), date);
}

// Saves into a body that cannot grow.
class DateWriteFaultTest : public FullBodyTest {
 protected:
  const DATE date_time_ = DateOf(2000, 1, 1, 13, 45, 30);
};

TEST_F(DateWriteFaultTest, ABodyThatCannotGrowGivesOutOfMemory) {
  LeaveRoom(3);
  NothrowAllocationsFail exhausted;
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveDate(date_time_));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveTime(date_time_));
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveDateTime(date_time_));
  EXPECT_EQ(std::vector<BYTE>{}, Added());
}

// Two numbers: the day number stays when the seconds cannot follow, as
// after every other save.
TEST_F(DateWriteFaultTest, TheDayNumberStaysWhenTheSecondsCannotFollow) {
  LeaveRoom(4);
  NothrowAllocationsFail exhausted;
  EXPECT_EQ(E_OUTOFMEMORY, tslv_->saveDateTime(date_time_));
  EXPECT_EQ(Hex("00 25 68 58"), Added());
}

}  // namespace
