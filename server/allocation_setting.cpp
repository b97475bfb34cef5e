#include "server/allocation_setting.h"

#include <atomic>
#include <cstring>

#include "server/test_seams.h"

namespace tslv {
namespace {

// Written at load, under the loader's serialisation, and by tests; read by
// initRead on any thread.
std::atomic<UINT> allocation_flags{GMEM_MOVEABLE};

}  // namespace

UINT AllocationFlags() { return allocation_flags.load(std::memory_order_relaxed); }

void ReadAllocationSetting() {
  OSVERSIONINFOW version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // Only the NT family has the setting; elsewhere blocks stay moveable.
  if (!GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Halmbrook\\TSLV", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    allocation_flags.store(GMEM_FIXED, std::memory_order_relaxed);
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
  allocation_flags.store(moveable ? GMEM_MOVEABLE : GMEM_FIXED, std::memory_order_relaxed);
  RegCloseKey(key);
}

namespace test_seams {

void SetAllocationFlags(UINT flags) { allocation_flags.store(flags, std::memory_order_relaxed); }

}  // namespace test_seams
}  // namespace tslv
