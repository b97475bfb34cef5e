// tslv-regsvr [-u] MODULE: registers (or, with -u, unregisters) a module that
// registers itself, by loading it and calling its DllRegisterServer or
// DllUnregisterServer. Exit status: 0 done, 1 the call failed, 2 bad usage,
// 3 the module cannot be loaded, 4 it lacks the function.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include <tslv/hresult_text.h>

namespace {

using RegistrationExport = std::int32_t (*)();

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
  app.add_option("MODULE", module, "The module's file, such as libtslv.so.")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }

  void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "tslv-regsvr: cannot load %s: %s\n", module.c_str(), ::dlerror());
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
