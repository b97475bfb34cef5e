// Loaded modules and their files, found through the dynamic loader. A
// module's handle is the base address at which the loader placed it.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <tslv/platform/kernel.h>

namespace {

// UTF-8 to UTF-16; a byte that starts no well-formed sequence stands for itself.
std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t count = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
    char32_t code = count == 1   ? lead
                    : count == 2 ? lead & 0x1F
                    : count == 3 ? lead & 0x0F
                                 : lead & 0x07;
    bool valid = count != 0 && i + count <= text.size();
    for (std::size_t k = 1; valid && k < count; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += count;
  }
  return out;
}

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

HMODULE TslvModuleHandleFromAddress(const void* address) {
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
  const std::u16string wide = Widen(path);
  if (wide.size() >= nSize) {
    wide.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = u'\0';
    return nSize;
  }
  wide.copy(lpFilename, wide.size());
  lpFilename[wide.size()] = u'\0';
  return static_cast<DWORD>(wide.size());
}
