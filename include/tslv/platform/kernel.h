// Kernel services of the platform that the module's shell uses: the system's
// version, the calling thread's locale and the file of a loaded module.
#ifndef TSLV_PLATFORM_KERNEL_H_
#define TSLV_PLATFORM_KERNEL_H_

#include <tslv/platform/types.h>

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// Why a module's entry point is called.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

extern "C" {

// Reports the NT family (dwPlatformId 2), version 10.0. Fails (returns 0)
// unless dwOSVersionInfoSize is the size of OSVERSIONINFOW.
TSLV_EXPORT BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

// The locale of the calling thread; each thread starts with 1033.
TSLV_EXPORT LCID WINAPI GetThreadLocale();
TSLV_EXPORT BOOL WINAPI SetThreadLocale(LCID Locale);

// The full path of a loaded module's file, as UTF-16, into nSize characters
// with its NUL. A path that does not fit is cut to nSize - 1 characters and
// nSize is returned; otherwise the path's length without the NUL. With
// hModule null, the program's own file. 0 when the module is unknown.
TSLV_EXPORT DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

}  // extern "C"

#endif  // TSLV_PLATFORM_KERNEL_H_
