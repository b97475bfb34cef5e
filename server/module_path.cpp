#include "server/module_path.h"

#include <vector>

namespace tslv {

std::u16string ModulePath(HMODULE module) {
  if (module == nullptr) return std::u16string();
  // WCHAR holds UTF-16 units on every system, whatever its C++ type.
  std::vector<WCHAR> buffer(260);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (n == 0) return std::u16string();
    if (n < size) return std::u16string(buffer.begin(), buffer.begin() + n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tslv
