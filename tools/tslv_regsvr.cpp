// tslv-regsvr [-u] MODULE: registers (or, with -u, unregisters) a module that
// registers itself, by loading it and calling its DllRegisterServer or
// DllUnregisterServer.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using RegistrationExport = std::int32_t (*)();

int Usage() {
  std::fprintf(stderr, "usage: tslv-regsvr [-u] MODULE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  const char* module = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0 && module == nullptr) {
      unregister = true;
    } else if (module == nullptr) {
      module = argv[i];
    } else {
      return Usage();
    }
  }
  if (module == nullptr) return Usage();

  void* library = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "LoadLibrary(\"%s\") failed.\n%s\n", module, ::dlerror());
    return 3;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "%s was not found in %s.\n", name, module);
    ::dlclose(library);
    return 4;
  }
  RegistrationExport entry = nullptr;
  static_assert(sizeof entry == sizeof symbol);
  std::memcpy(&entry, &symbol, sizeof entry);
  const std::int32_t hr = entry();
  if (hr < 0) {
    std::fprintf(stderr, "%s in %s failed.\nReturn code was: 0x%08x\n", name, module,
                 static_cast<unsigned>(hr));
  } else {
    std::printf("%s in %s succeeded.\n", name, module);
  }
  // The module stays loaded until the process ends; its exit-time teardown
  // runs in its own order then.
  return hr < 0 ? 1 : 0;
}
