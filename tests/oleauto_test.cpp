/*
 * Checks the string, VARIANT and date functions that tslv.h offers: how a BSTR is laid out and
 * measured, what VariantClear frees or refuses, and how a DATE and a SYSTEMTIME turn into each
 * other. The tests share no state and each frees the strings it makes. For dates, tables of fixed
 * cases cover the edges, and two random runs with fixed seeds then convert there and back over the
 * range. Expected days and weekdays come largely from std::chrono, so they do not depend on the
 * functions under test.
 */
#include <tslv/tslv.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

namespace chr = std::chrono;

// Reads the 32-bit byte count that stands right before a BSTR's first character. The BSTR must not
// be null. The copy goes through memcpy, so that no integer is read through a pointer of another
// type.
std::uint32_t StoredByteCount(BSTR bstr) {
  std::uint32_t count;
  std::memcpy(&count, reinterpret_cast<const unsigned char*>(bstr) - 4, sizeof count);
  return count;
}

TEST(BstrTest, CopiesUpToTheFirstNul) {
  const OLECHAR text[] = {u'H', u'i', 0, u'x', 0};
  BSTR bstr = SysAllocString(text);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 2u);
  EXPECT_EQ(SysStringByteLen(bstr), 4u);
  EXPECT_EQ(StoredByteCount(bstr), 4u);
  EXPECT_EQ(bstr[0], u'H');
  EXPECT_EQ(bstr[1], u'i');
  // The terminator is there but is not part of either length.
  EXPECT_EQ(bstr[2], 0);
  SysFreeString(bstr);

  // A null source gives a null BSTR, while an empty one gives a real allocation of length 0 that
  // has to be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
}

TEST(BstrTest, CountedCopiesKeepEmbeddedNuls) {
  const OLECHAR text[] = {u'A', 0, u'B'};
  BSTR bstr = SysAllocStringLen(text, 3);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 3u);
  EXPECT_EQ(StoredByteCount(bstr), 6u);
  // Compares memory, since a string comparison would stop at the embedded nul.
  EXPECT_EQ(std::memcmp(bstr, text, sizeof text), 0);
  // The source has no terminator of its own; the allocation adds one after the counted units.
  EXPECT_EQ(bstr[3], 0);
  SysFreeString(bstr);
}

TEST(BstrTest, NullSourceGivesZeroedUnits) {
  BSTR bstr = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 5u);
  // Runs to 5 inclusive, because the unit after the five counted ones is the terminator.
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(bstr[i], 0) << i;
  SysFreeString(bstr);

  BSTR none = SysAllocStringLen(u"abc", 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(SysStringLen(none), 0u);
  EXPECT_EQ(none[0], 0);
  SysFreeString(none);
}

TEST(BstrTest, ByteLengths) {
  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole two-byte unit; the odd byte is left out of this length but kept in
  // the byte length.
  EXPECT_EQ(SysStringLen(odd), 1u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(odd);
  // The three bytes are followed by two zero bytes, so the terminator is a full unit even at an
  // odd length.
  EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
  SysFreeString(odd);

  BSTR zeroed = SysAllocStringByteLen(nullptr, 4);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(std::memcmp(zeroed, "\0\0\0\0\0\0", 6), 0);
  SysFreeString(zeroed);
}

TEST(BstrTest, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(BstrTest, LengthsPastFourGigabytesAreRefused) {
  EXPECT_EQ(SysAllocStringLen(nullptr, std::numeric_limits<UINT>::max()), nullptr);
  // 0x80000000 units are exactly 2^32 bytes, which would wrap to 0 in the 32-bit count and pass
  // for a tiny string.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

// An object that only counts its references, starting with the test's own. It lives on the stack,
// so Release never deletes it.
struct CountingUnknown : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;
};

TEST(VariantTest, InitMakesEmpty) {
  VARIANT v;
  // Filled with other bytes first, so that VT_EMPTY cannot come from memory that happened to be
  // zero.
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantTest, ClearReleasesWhatItOwns) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"owned");  // a leak here shows under the sanitizers
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  CountingUnknown unknown;
  // This second reference is the one the VARIANT owns; clearing brings the count from 2 back to 1.
  unknown.AddRef();
  v.vt = VT_UNKNOWN;
  v.punkVal = &unknown;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(unknown.references, 1u);

  v.vt = VT_DISPATCH;
  // An interface VARIANT may hold null, and clearing it must not call Release.
  v.punkVal = nullptr;
  EXPECT_EQ(VariantClear(&v), S_OK);

  v.vt = VT_I4;
  v.lVal = 7;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantTest, ClearLeavesReferencesAlone) {
  BSTR held = SysAllocString(u"held");
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BSTR;
  v.byref = &held;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // Only the VARIANT's pointer to the string is dropped. The string still belongs to the test,
  // which frees it.
  EXPECT_EQ(SysStringLen(held), 4u);
  SysFreeString(held);
}

TEST(VariantTest, ClearRefusesUnknownTypes) {
  for (VARTYPE vt : {VARTYPE{VT_VARIANT}, VARTYPE{VT_ARRAY | VT_I4}, VARTYPE{0x7FFF},
                     VARTYPE{VT_BYREF | 15}, VARTYPE{VT_BYREF | VT_EMPTY}}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
    // A refused VARIANT keeps its type, so the caller can still tell what it holds.
    EXPECT_EQ(v.vt, vt);
  }
}

// --- DATE and SYSTEMTIME ---

struct Fields {
  int year, month, day, hour, minute, second;
};

// Each field is cut to 16 bits, which the cases use on purpose: 65535 goes in unchanged and is
// then taken as -1 by the conversion. Weekday and milliseconds stay 0.
SYSTEMTIME MakeSystemTime(const Fields& f) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(f.year);
  st.wMonth = static_cast<WORD>(f.month);
  st.wDay = static_cast<WORD>(f.day);
  st.wHour = static_cast<WORD>(f.hour);
  st.wMinute = static_cast<WORD>(f.minute);
  st.wSecond = static_cast<WORD>(f.second);
  return st;
}

// Days from 30 December 1899, counted by chrono.
std::int64_t DaysFromDateEpoch(int year, int month, int day) {
  const chr::sys_days date{chr::year{year} / chr::month{static_cast<unsigned>(month)} /
                           chr::day{static_cast<unsigned>(day)}};
  const chr::sys_days epoch{chr::year{1899} / 12 / 30};
  return (date - epoch).count();
}

// Counts from Sunday as 0 to Saturday as 6, the same numbering as wDayOfWeek.
int Weekday(int year, int month, int day) {
  return static_cast<int>(
      chr::weekday{chr::sys_days{chr::year{year} / chr::month{static_cast<unsigned>(month)} /
                                 chr::day{static_cast<unsigned>(day)}}}
          .c_encoding());
}

struct DateCase {
  DATE date;
  Fields fields;
};

TEST(VariantTimeTest, DateToFields) {
  // The whole part picks the day and the size of the fraction the time, whatever the sign: -1.25
  // is day -1, 29 December, at a quarter of a day, 06:00. So -0.25 and 0.25 mean the same moment.
  // 49530 seconds are 13 * 3600 + 45 * 60 + 30. Days 60 and 61 are neighbours because 1900 had no
  // 29 February. Times round to the nearest second.
  const DateCase cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0}},
      {1.0, {1899, 12, 31, 0, 0, 0}},
      {36526.0, {2000, 1, 1, 0, 0, 0}},
      {36526.5, {2000, 1, 1, 12, 0, 0}},
      {36526.0 + 49530.0 / 86400.0, {2000, 1, 1, 13, 45, 30}},
      {60.0, {1900, 2, 28, 0, 0, 0}},
      {61.0, {1900, 3, 1, 0, 0, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0}},
      {-0.25, {1899, 12, 30, 6, 0, 0}},
      {-1.0, {1899, 12, 29, 0, 0, 0}},
      {-36522.5, {1800, 1, 1, 12, 0, 0}},
      {0.99999999, {1899, 12, 31, 0, 0, 0}},   // rounds up into the next day
      {-1.99999999, {1899, 12, 30, 0, 0, 0}},  // the same for a day before the epoch
      {0.4 / 86400.0, {1899, 12, 30, 0, 0, 0}},
      {0.6 / 86400.0, {1899, 12, 30, 0, 0, 1}},
      {-657434.0, {100, 1, 1, 0, 0, 0}},
      // The time of a negative DATE counts forward from its day.
      {-657434.5, {100, 1, 1, 12, 0, 0}},
      {-657434.0 - 86399.0 / 86400.0, {100, 1, 1, 23, 59, 59}},
      {-657434.99999999, {100, 1, 2, 0, 0, 0}},  // rounds up into the next day
      {2958465.0, {9999, 12, 31, 0, 0, 0}},
      {2958465.0 + 86399.0 / 86400.0, {9999, 12, 31, 23, 59, 59}},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.date);
    SYSTEMTIME st;
    // With every byte set beforehand, a field the conversion forgets would show.
    std::memset(&st, 0xAB, sizeof st);
    ASSERT_NE(VariantTimeToSystemTime(c.date, &st), 0);
    EXPECT_EQ(st.wYear, c.fields.year);
    EXPECT_EQ(st.wMonth, c.fields.month);
    EXPECT_EQ(st.wDay, c.fields.day);
    EXPECT_EQ(st.wHour, c.fields.hour);
    EXPECT_EQ(st.wMinute, c.fields.minute);
    EXPECT_EQ(st.wSecond, c.fields.second);
    EXPECT_EQ(st.wMilliseconds, 0);
    EXPECT_EQ(st.wDayOfWeek, Weekday(c.fields.year, c.fields.month, c.fields.day));
  }
}

TEST(VariantTimeTest, DatesOutsideTheRangeFail) {
  // The valid days run from -657434, 1 January 100, to 2958465, 31 December 9999. The check has to
  // hold after rounding as well, as the case just below 2958466 shows.
  const DATE cases[] = {
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      -657435.0,
      -657435.00000001,
      2958466.0,
      2958465.99999999,  // would round into 1 January 10000
      1e300,
      -1e300,
  };
  for (DATE date : cases) {
    SCOPED_TRACE(date);
    SYSTEMTIME st;
    std::memset(&st, 0xAB, sizeof st);
    EXPECT_EQ(VariantTimeToSystemTime(date, &st), 0);
    SYSTEMTIME untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    // On failure the caller's structure keeps its bytes, all of them.
    EXPECT_EQ(std::memcmp(&st, &untouched, sizeof st), 0);
  }
}

struct FieldsCase {
  Fields fields;
  DATE date;
};

TEST(VariantTimeTest, FieldsToDate) {
  constexpr double kHour = 1.0 / 24.0;
  // Years 0 to 49 mean 2000 to 2049 and 50 to 99 mean 1950 to 1999; from 100 on they are taken as
  // they stand. A month or day of 0 steps back by one: month 0 of 2000 is December 1999, and day 0
  // of that is 30 November. Hours, minutes and seconds are read as signed 16-bit numbers, so 65535
  // is -1. One hour before the epoch is 23:00 on day -1, hence -1 - 23/24.
  const FieldsCase cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},
      {{2000, 1, 1, 0, 0, 0}, 36526.0},
      {{2000, 1, 1, 13, 45, 30}, 36526.0 + 49530.0 / 86400.0},
      {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 30, 6, 0, 0}, 0.25},
      {{1800, 1, 1, 12, 0, 0}, -36522.5},
      {{100, 1, 1, 0, 0, 0}, -657434.0},
      {{100, 1, 1, 23, 59, 59}, -657434.0 - 86399.0 / 86400.0},
      {{9999, 12, 31, 0, 0, 0}, 2958465.0},
      // Two-digit years.
      {{0, 1, 1, 0, 0, 0}, 36526.0},
      {{49, 1, 1, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(2049, 1, 1))},
      {{50, 1, 1, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(1950, 1, 1))},
      {{99, 12, 31, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(1999, 12, 31))},
      // Fields out of their ranges carry over.
      {{2000, 1, 1, 25, 0, 0}, 36527.0 + kHour},
      {{2000, 2, 30, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(2000, 3, 1))},
      {{2001, 2, 31, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(2001, 3, 3))},
      {{2000, 0, 15, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(1999, 12, 15))},
      {{2000, 3, 0, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(2000, 2, 29))},
      {{2000, 0, 0, 0, 0, 0}, static_cast<double>(DaysFromDateEpoch(1999, 11, 30))},
      {{2000, 1, 1, 0, 0, 86400}, 36526.0 + (86400.0 - 65536.0) / 86400.0},  // 16 bits: 20864 s
      {{2000, 1, 1, 0, 90, 0}, 36526.0 + 1.5 * kHour},
      {{2000, 1, 1, 65535, 0, 0}, 36525.0 + 23 * kHour},  // one hour back
      {{2000, 1, 1, 0, 0, 65535}, 36525.0 + 86399.0 / 86400.0},
      {{1899, 12, 30, 65535, 0, 0}, -1.0 - 23 * kHour},
      // Year, month and day all 0: 30 November 1999, as on the platform.
      {{0, 0, 0, 0, 0, 0}, 36494.0},
      {{0, 0, 0, 12, 0, 0}, 36494.5},
      {{0, 0, 0, 23, 59, 59}, 36494.0 + 86399.0 / 86400.0},
      {{0, 0, 0, 25, 0, 0}, 36495.0 + kHour},
  };
  for (const FieldsCase& c : cases) {
    const Fields& f = c.fields;
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << f.hour
                                    << ":" << f.minute << ":" << f.second);
    SYSTEMTIME st = MakeSystemTime(f);
    DATE date = -12345.0;
    ASSERT_NE(SystemTimeToVariantTime(&st, &date), 0);
    // The tolerance of 1e-9 days is below a tenth of a millisecond.
    EXPECT_NEAR(date, c.date, 1e-9);
  }
}

TEST(VariantTimeTest, FieldsIgnoreWeekdayAndMilliseconds) {
  SYSTEMTIME st = MakeSystemTime({2000, 1, 1, 13, 45, 30});
  DATE plain = 0;
  ASSERT_NE(SystemTimeToVariantTime(&st, &plain), 0);
  st.wDayOfWeek = 3;
  st.wMilliseconds = 999;
  DATE noisy = 0;
  ASSERT_NE(SystemTimeToVariantTime(&st, &noisy), 0);
  // Exact equality, because the ignored fields must not enter the sum at all.
  EXPECT_EQ(plain, noisy);
}

TEST(VariantTimeTest, FieldsOutsideTheirLimitsFail) {
  // Carrying over has limits: 30 February is accepted, but a month above 12, a day above 31 or a
  // year above 9999 is refused.
  const Fields cases[] = {
      {2000, 13, 1, 0, 0, 0}, {2000, 65535, 1, 0, 0, 0}, {2000, 1, 32, 0, 0, 0},
      {10000, 1, 1, 0, 0, 0}, {65535, 1, 1, 0, 0, 0},
  };
  for (const Fields& f : cases) {
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day);
    SYSTEMTIME st = MakeSystemTime(f);
    DATE date = -12345.0;
    EXPECT_EQ(SystemTimeToVariantTime(&st, &date), 0);
    // A refused conversion leaves the output as it was.
    EXPECT_EQ(date, -12345.0);
  }
}

// Timeline position in seconds: a negative DATE's fraction counts forward
// from the start of its day.
double PositionInSeconds(DATE date) {
  const double whole = std::trunc(date);
  // For -1.25 this gives -86400 + 21600 = -64800, which is 06:00 on the day before the epoch.
  // Multiplying the DATE directly would give 18:00 two days before.
  return whole * 86400.0 + std::fabs(date - whole) * 86400.0;
}

TEST(VariantTimeTest, FieldsRoundTripAcrossTheWholeRange) {
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::int64_t> day_of(-657434, 2958465);
  std::uniform_int_distribution<int> second_of(0, 86399);
  const chr::sys_days epoch{chr::year{1899} / 12 / 30};
  for (int trial = 0; trial < 200000; ++trial) {
    const std::int64_t day = day_of(random);
    // Every fiftieth trial is midnight, where the DATE has no fraction.
    const int seconds = trial % 50 == 0 ? 0 : second_of(random);
    const chr::year_month_day ymd{epoch + chr::days{day}};
    const Fields f = {static_cast<int>(ymd.year()),
                      static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(static_cast<unsigned>(ymd.day())),
                      seconds / 3600,
                      seconds / 60 % 60,
                      seconds % 60};
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << seconds);
    SYSTEMTIME st = MakeSystemTime(f);
    DATE date = 0;
    ASSERT_NE(SystemTimeToVariantTime(&st, &date), 0);
    // The whole part is the day, the fraction's size the time of day.
    ASSERT_EQ(std::trunc(date), static_cast<double>(day));
    // At the far end of the range neighbouring doubles lie about 40 microseconds apart, well
    // inside this tolerance.
    ASSERT_NEAR(std::fabs(date - std::trunc(date)) * 86400.0, seconds, 1e-3);

    SYSTEMTIME back;
    ASSERT_NE(VariantTimeToSystemTime(date, &back), 0);
    ASSERT_EQ(back.wYear, f.year);
    ASSERT_EQ(back.wMonth, f.month);
    ASSERT_EQ(back.wDay, f.day);
    ASSERT_EQ(back.wHour, f.hour);
    ASSERT_EQ(back.wMinute, f.minute);
    ASSERT_EQ(back.wSecond, f.second);
    ASSERT_EQ(back.wDayOfWeek, static_cast<int>(chr::weekday{chr::sys_days{ymd}}.c_encoding()));
  }
}

TEST(VariantTimeTest, DatesRoundTripToTheNearestSecond) {
  std::mt19937_64 random(1899);
  // The upper bound is excluded, so rounding up reaches midnight of the last day at most and
  // cannot leave the range.
  std::uniform_real_distribution<double> date_of(-657433.0, 2958465.0);
  for (int trial = 0; trial < 200000; ++trial) {
    const DATE date = date_of(random);
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << date);
    SYSTEMTIME st;
    ASSERT_NE(VariantTimeToSystemTime(date, &st), 0);
    DATE back = 0;
    ASSERT_NE(SystemTimeToVariantTime(&st, &back), 0);
    // Rounding moves a time by at most half a second. The DATEs cannot be subtracted directly:
    // -1.99999999 comes back as 0.0, nearly 2 apart as numbers but less than a millisecond apart
    // in time.
    ASSERT_LE(std::fabs(PositionInSeconds(back) - PositionInSeconds(date)), 0.5 + 1e-3);
    SYSTEMTIME again;
    ASSERT_NE(VariantTimeToSystemTime(back, &again), 0);
    // Once on a whole second, a date must convert to the same fields again, or repeated
    // conversions would drift.
    ASSERT_EQ(std::memcmp(&st, &again, sizeof st), 0);
  }
}

}  // namespace
