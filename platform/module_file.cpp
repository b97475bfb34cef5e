// Loaded modules and their files, found through the dynamic loader. A
// module's handle is the base address at which the loader placed it.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <tslv/platform/kernel.h>

#include "platform/module_handle.h"
#include "platform/utf8_text.h"

namespace {

// The absolute path of a file the loader names, which may be relative.
std::string Absolute(const char* name) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name, nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string(name);
}

std::string ProgramPath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return std::string();
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

HMODULE tslv::ModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string path;
  if (hModule == nullptr) {
    path = ProgramPath();
  } else {
    Dl_info info{};
    if (::dladdr(hModule, &info) == 0 || info.dli_fbase != static_cast<void*>(hModule) ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
      // The main program's own entry has an empty name.
      if (info.dli_fbase == static_cast<void*>(hModule)) path = ProgramPath();
    } else {
      path = Absolute(info.dli_fname);
    }
  }
  if (path.empty() || lpFilename == nullptr || nSize == 0) return 0;
  const std::u16string wide = *tslv::Utf8ToUtf16(path, /*lenient=*/true);
  if (wide.size() >= nSize) {
    wide.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = u'\0';
    return nSize;
  }
  wide.copy(lpFilename, wide.size());
  lpFilename[wide.size()] = u'\0';
  return static_cast<DWORD>(wide.size());
}
