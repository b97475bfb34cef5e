// DATE values of the interfaces as std::chrono time points, and back.
//
// A DATE counts days from 30 December 1899; its fraction is the time of
// day, which counts forward from the start of the day also for a negative
// DATE (-1.25 is 29 December 1899, 06:00). Times go to the nearest second,
// the precision of the wire.
#ifndef TSLV_CPP_TIME_HPP_
#define TSLV_CPP_TIME_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cmath>
#include <cstdint>

#include <tslv/tslv.h>

namespace tslv::detail {

inline constexpr std::chrono::sys_days kDateZero{std::chrono::year{1899} / 12 / 30};
inline constexpr std::int64_t kSecondsPerDay = 86400;
// The platform converts the DATEs strictly between these: every moment of
// the years 100 to 9999.
inline constexpr DATE kFirstDate = -657435.0;
inline constexpr DATE kEndDate = 2958466.0;

inline std::int64_t DateDays(DATE date) { return static_cast<std::int64_t>(std::trunc(date)); }

// The time of day in seconds; 86400 where rounding reaches the next day.
inline std::int64_t DateSeconds(DATE date) {
  return std::llround(std::fabs(date - std::trunc(date)) * kSecondsPerDay);
}

inline std::chrono::sys_seconds FromDate(DATE date) {
  return kDateZero + std::chrono::days{DateDays(date)} + std::chrono::seconds{DateSeconds(date)};
}

inline DATE ToDate(std::chrono::sys_seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const double days = static_cast<double>((day - kDateZero).count());
  const double fraction = static_cast<double>((time - day).count()) / kSecondsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_TIME_HPP_
