// In-process servers, loaded through the dynamic loader from the path that
// registration wrote. Each module is loaded once per path and kept until it
// says it can be unloaded.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <tslv/platform/com.h>
#include <tslv/platform/registry.h>

namespace {

using GetClassObjectExport = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowExport = HRESULT (*)();

// The table owns the handle; it is closed when CoFreeUnusedLibraries removes the entry. The two
// function pointers point into the module and are valid only while it stays loaded.
struct LoadedServer {
  std::string path;
  void* handle;
  GetClassObjectExport get_class_object;
  CanUnloadNowExport can_unload_now;  // may be null: such a module stays
};

// The mutex guards the vector and is also held while a module is loaded or asked whether it can
// go. It is not recursive, so code that runs at those moments must not call back into this loader.
struct ServerTable {
  std::mutex mutex;
  std::vector<LoadedServer> servers;
};

ServerTable& Servers() {
  static ServerTable* table = new ServerTable;  // outlives every static destructor
  return *table;
}

// dlsym returns an object pointer; copying its bytes gives the function pointer without a cast
// between the two kinds, and the assertion checks that the sizes agree. A missing symbol gives
// null.
template <typename Function>
Function Export(void* handle, const char* name) {
  void* symbol = ::dlsym(handle, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  if (symbol != nullptr) std::memcpy(&function, &symbol, sizeof function);
  return function;
}

// The registered module's path, UTF-8, or empty when the class is not there.
std::string InprocServerPath(REFCLSID rclsid) {
  // Room for 38 characters, braces and hyphens included, and the NUL. All of them are ASCII, so
  // narrowing each to char below loses nothing.
  OLECHAR text[39];
  if (StringFromGUID2(rclsid, text, 39) != 39) return std::string();
  std::string key = "CLSID\\";
  for (int i = 0; i < 38; ++i) key += static_cast<char>(text[i]);
  key += "\\InprocServer32";
  HKEY server = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string path;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // A null value name reads the key's default value. This first call passes no buffer and only
  // learns the type and the size in bytes; the second fetches the text.
  if (RegQueryValueExA(server, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    path.resize(size);
    if (RegQueryValueExA(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()),
                         &size) != ERROR_SUCCESS) {
      path.clear();
    }
    // The stored size may count the terminating NUL, which must not become part of the path:
    // "/a.so" stored in 6 bytes ends up with length 5. If the value has no NUL, the string's own
    // terminator ends it.
    path.resize(std::strlen(path.c_str()));
  }
  RegCloseKey(server);
  return path;
}

// Modules are matched by the exact text of the path. The lock spans search, load and insertion, so
// two threads asking for the same new path cannot both add it.
HRESULT FindServer(const std::string& path, GetClassObjectExport* get_class_object) {
  ServerTable& table = Servers();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const LoadedServer& server : table.servers) {
    if (server.path == path) {
      *get_class_object = server.get_class_object;
      return S_OK;
    }
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of in a later call; RTLD_LOCAL keeps the
  // module's symbols out of the lookup for other libraries, as every server exports the same
  // names.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  auto get = Export<GetClassObjectExport>(handle, "DllGetClassObject");
  if (get == nullptr) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  table.servers.push_back(
      LoadedServer{path, handle, get, Export<CanUnloadNowExport>(handle, "DllCanUnloadNow")});
  *get_class_object = get;
  return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID /*pvReserved*/, REFIID riid,
                         LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const std::string path = InprocServerPath(rclsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  GetClassObjectExport get_class_object = nullptr;
  const HRESULT hr = FindServer(path, &get_class_object);
  if (FAILED(hr)) return hr;
  // Called after FindServer has released the lock, so a module may create objects of other classes
  // from within this call.
  return get_class_object(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory was needed for this one call, so its reference is dropped whether or not
  // CreateInstance succeeded; hr already holds the outcome.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  ServerTable& table = Servers();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto it = table.servers.begin(); it != table.servers.end();) {
    // Compared with S_OK and not tested with SUCCEEDED, because a module that is still in use
    // answers S_FALSE, which is a success code too.
    if (it->can_unload_now != nullptr && it->can_unload_now() == S_OK) {
      ::dlclose(it->handle);
      // erase invalidates the iterator and returns the next entry, so the loop advances itself
      // only when the module stays.
      it = table.servers.erase(it);
    } else {
      ++it;
    }
  }
}
