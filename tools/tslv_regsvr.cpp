// tslv-regsvr [-u] MODULE: registers (or, with -u, unregisters) a module that
// registers itself, by loading it and calling its DllRegisterServer or
// DllUnregisterServer. A module named without a folder is looked for in the
// current folder first, as the platform's tool does, then where the system
// looks for libraries. Exit status: 0 done, 1 the call failed, 2 bad usage,
// 3 the module cannot be loaded, 4 it lacks the function. On Windows it
// registers in the view of its own bitness, as that bitness's regsvr32 does.
#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <tslv/hresult_text.h>
#include <tslv/version.h>

namespace {

#ifdef _WIN32
// The exports are __stdcall on 32-bit Windows.
using RegistrationExport = HRESULT(STDAPICALLTYPE*)();

std::wstring Wide(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

// The arguments as the system has them, in UTF-8: main's are in the ANSI
// code page, which cannot hold every file name.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool HasFolder(const std::string& module) {
  return module.find_first_of("\\/:") != std::string::npos;
}

class Module {
 public:
  // A bare name in the current folder is loaded by its full path, which
  // the system's search would reach only after its own folders; the
  // module's own folder is searched for what it needs, as regsvr32 does.
  explicit Module(const std::string& module) {
    std::wstring path = Wide(module);
    searched_ = !HasFolder(module) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!HasFolder(module) && !searched_) {
      const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
      std::wstring full(n, L'\0');
      if (n > 0 && GetFullPathNameW(path.c_str(), n, full.data(), nullptr) == n - 1) {
        full.pop_back();
        path = full;
      }
    }
    const bool has_folder = path.find_first_of(L"\\/:") != std::wstring::npos;
    handle_ = LoadLibraryExW(path.c_str(), nullptr, has_folder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (handle_ == nullptr) error_ = HRESULT_FROM_WIN32(GetLastError());
  }
  bool Loaded() const { return handle_ != nullptr; }
  // Whether only the system's search could have found it.
  bool Searched() const { return searched_; }
  std::string Error() const { return tslv::DescribeHresult(error_); }
  RegistrationExport Find(const char* name) const {
    return reinterpret_cast<RegistrationExport>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle_, name)));
  }

 private:
  HMODULE handle_ = nullptr;
  bool searched_ = false;
  HRESULT error_ = S_OK;
};
#else
using RegistrationExport = std::int32_t (*)();

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool HasFolder(const std::string& module) { return module.find('/') != std::string::npos; }

class Module {
 public:
  // dlopen alone would look for a bare name only where the system keeps
  // libraries, never in the current folder.
  explicit Module(const std::string& module) {
    std::string path = module;
    searched_ = !HasFolder(module) && ::access(("./" + module).c_str(), F_OK) != 0;
    if (!HasFolder(module) && !searched_) path = "./" + module;
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = ::dlerror();
  }
  bool Loaded() const { return handle_ != nullptr; }
  bool Searched() const { return searched_; }
  std::string Error() const { return error_; }
  RegistrationExport Find(const char* name) const {
    void* symbol = ::dlsym(handle_, name);
    RegistrationExport entry = nullptr;
    static_assert(sizeof entry == sizeof symbol);
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
  }

 private:
  void* handle_ = nullptr;
  bool searched_ = false;
  std::string error_;
};
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  CLI::App app(
      "Registers a module that registers itself, by calling its DllRegisterServer, or "
      "unregisters it with -u.",
      "tslv-regsvr");
  app.set_version_flag("--version", "tslv-regsvr " TSLV_VERSION);
  bool unregister = false;
  std::string module;
  app.add_flag("-u,--unregister", unregister, "Call DllUnregisterServer instead.");
  app.add_option("MODULE", module,
#ifdef _WIN32
                 "The module's file, such as tslv.dll; a name without a folder is looked for "
                 "in the current folder first.")
#else
                 "The module's file, such as libtslv.so; a name without a folder is looked for "
                 "in the current folder first.")
#endif
      ->required();
#ifdef _WIN32
  std::vector<std::string> arguments = Arguments();
#else
  std::vector<std::string> arguments = Arguments(argc, argv);
#endif
  try {
    // CLI11 takes the arguments after the program's name, last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) reversed.pop_back();
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }

  const Module library(module);
  if (!library.Loaded()) {
    const char* where =
        library.Searched() ? " (not in the current folder, nor where the system looks)" : "";
    std::fprintf(stderr, "tslv-regsvr: cannot load %s%s: %s\n", module.c_str(), where,
                 library.Error().c_str());
    return 3;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const RegistrationExport entry = library.Find(name);
  if (entry == nullptr) {
    std::fprintf(stderr, "tslv-regsvr: %s has no %s\n", module.c_str(), name);
    return 4;
  }
  const std::int32_t hr = entry();
  if (hr < 0) {
    std::fprintf(stderr, "tslv-regsvr: %s in %s failed: %s\n", name, module.c_str(),
                 tslv::DescribeHresult(hr).c_str());
  } else {
    std::printf("%s in %s succeeded.\n", name, module.c_str());
  }
  // The module stays loaded until the process ends; its exit-time teardown
  // runs in its own order then.
  return hr < 0 ? 1 : 0;
}
