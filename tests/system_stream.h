// What the tests know of the memory streams the system provides.
#ifndef TSLV_TESTS_SYSTEM_STREAM_H_
#define TSLV_TESTS_SYSTEM_STREAM_H_

#include <tslv/tslv.h>

// Wine's memory streams differ from the platform's at and past their end: a
// Seek to 2^31 or beyond fails with STG_E_SEEKERROR, and a Read at or beyond
// the end copies bytes from past the block instead of delivering none. The reader
// hands both to the system stream, so the tests of them only hold where the
// system behaves as documented.
// True where a memory stream delivers nothing at or past its end and seeks
// anywhere forward, as documented.
inline bool SystemStreamsEndAsDocumented() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
#else
  return true;
#endif
}

#define TSLV_SKIP_UNLESS_STREAMS_END_AS_DOCUMENTED()                                    \
  do {                                                                                  \
    if (!SystemStreamsEndAsDocumented()) GTEST_SKIP() << "Wine's streams past the end"; \
  } while (false)

#endif  // TSLV_TESTS_SYSTEM_STREAM_H_
