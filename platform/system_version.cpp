// The system's version: this layer stands in for an NT-family system.
#include <tslv/platform/kernel.h>

BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (lpVersionInformation == nullptr ||
      lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    return FALSE;
  }
  *lpVersionInformation = OSVERSIONINFOW{};
  lpVersionInformation->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  lpVersionInformation->dwMajorVersion = 10;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}
