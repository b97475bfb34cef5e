// tslv-regsvr [-u] MODULE: registers (or, with -u, unregisters) a module that
// registers itself, by loading it and calling its DllRegisterServer or
// DllUnregisterServer. A module named without a folder is looked for in the
// current folder first, as the platform's tool does, then where the system
// looks for libraries. Exit status: 0 done, 1 the call failed, 2 bad usage,
// 3 the module cannot be loaded, 4 it lacks the function.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include <tslv/hresult_text.h>
#include <tslv/version.h>

namespace {

using RegistrationExport = std::int32_t (*)();

// The file to load: dlopen alone would look for a bare name only where the
// system keeps libraries, never in the current folder.
std::string ModuleToLoad(const std::string& module) {
  if (module.find('/') != std::string::npos) return module;
  const std::string here = "./" + module;
  return ::access(here.c_str(), F_OK) == 0 ? here : module;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Registers a module that registers itself, by calling its DllRegisterServer, or "
      "unregisters it with -u.",
      "tslv-regsvr");
  app.set_version_flag("--version", "tslv-regsvr " TSLV_VERSION);
  bool unregister = false;
  std::string module;
  app.add_flag("-u,--unregister", unregister, "Call DllUnregisterServer instead.");
  app.add_option("MODULE", module,
                 "The module's file, such as libtslv.so; a name without a folder is looked for "
                 "in the current folder first.")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }

  const std::string named = module;
  module = ModuleToLoad(named);
  void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* where = module == named && named.find('/') == std::string::npos
                            ? " (not in the current folder, nor where the system looks)"
                            : "";
    std::fprintf(stderr, "tslv-regsvr: cannot load %s%s: %s\n", named.c_str(), where, ::dlerror());
    return 3;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "tslv-regsvr: %s has no %s\n", module.c_str(), name);
    ::dlclose(library);
    return 4;
  }
  RegistrationExport entry = nullptr;
  static_assert(sizeof entry == sizeof symbol);
  std::memcpy(&entry, &symbol, sizeof entry);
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
