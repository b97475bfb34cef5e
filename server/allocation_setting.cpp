#include "server/allocation_setting.h"

#include <cstring>

namespace tslv {

UINT g_allocation_flags = GMEM_MOVEABLE;

void ReadAllocationSetting() {
  OSVERSIONINFOW version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // Only the NT family has the setting; elsewhere blocks stay moveable.
  if (!GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Halmbrook\\TSLV", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    g_allocation_flags = GMEM_FIXED;
    return;
  }
  DWORD type = REG_NONE;
  DWORD number = 0;
  DWORD size = sizeof number;
  const LSTATUS status = RegQueryValueExA(key, "AllocateMoveableMemory", nullptr, &type,
                                          reinterpret_cast<BYTE*>(&number), &size);
  // Only a whole DWORD holding 1 asks for moveable blocks: a value of another
  // type, or a DWORD value shorter than four bytes, asks for nothing.
  const bool moveable =
      status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof number && number == 1;
  g_allocation_flags = moveable ? GMEM_MOVEABLE : GMEM_FIXED;
  RegCloseKey(key);
}

}  // namespace tslv
