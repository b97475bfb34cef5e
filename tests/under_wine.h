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

#endif  // TSLV_TESTS_UNDER_WINE_H_
