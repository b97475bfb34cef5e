// Whether the tests run under Wine, whose system services have faults of
// their own; the tests that meet one say which, and what documents it.
#ifndef TSLV_TESTS_UNDER_WINE_H_
#define TSLV_TESTS_UNDER_WINE_H_

#include <tslv/tslv.h>

inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// The platform documents the range of a DATE as 1 January 100 to
// 31 December 9999. Wine's VariantTimeToSystemTime converts a NaN (to
// 30 December 1899) and rounds a DATE in the last half second of
// 31 December 9999 up into 1 January 10000, where the system refuses both.
// True where the system's conversion may accept such a DATE.
inline bool SystemMayConvertOutOfRange(double date) {
  return RunningUnderWine() && (date != date || (date > 2958465.0 && date < 2958466.0));
}

#endif  // TSLV_TESTS_UNDER_WINE_H_
