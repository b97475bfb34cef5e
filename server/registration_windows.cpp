#include "server/registration.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "server/atl_module.h"
#include "server/module_entry.h"
#include "server/per_user_registration.h"
#include "server/registrar.h"
#ifndef _WIN32
#include "server/registrar_script.h"
#endif
#include "server/tslv_module.h"
#include "server/type_library.h"

namespace tslv {
namespace {

constexpr char16_t kProgId[] = u"Tavremont105.Tslv.1";
constexpr char16_t kClassHelpString[] = u"TSLV Class 10.5";
constexpr double kTypeLibVersion = 10.5;

// Identifier text as the platform writes it: braces, upper-case hex digits.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[39];
  if (StringFromGUID2(guid, text, 39) != 39) throw std::bad_alloc();
  return std::u16string(text, text + 38);
}

std::u16string VersionText() {
  char text[8];
  const int n = std::snprintf(text, sizeof text, "%2.1f", kTypeLibVersion);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) throw std::bad_alloc();
  return std::u16string(text, text + n);
}

// Keeps the thread's locale at the system default while it lives.
class SystemLocaleScope {
 public:
  SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocaleScope() { SetThreadLocale(saved_); }
  SystemLocaleScope(const SystemLocaleScope&) = delete;
  SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

 private:
  LCID saved_;
};

// A help file's path up to and including its last separator (backslash,
// slash or colon); nothing without one.
template <typename Char>
std::basic_string<Char> DirectoryOf(std::basic_string_view<Char> file, bool* present) {
  static constexpr Char kSeparators[] = {'\\', '/', ':', 0};
  const std::size_t end = file.find_last_of(kSeparators);
  *present = end != std::basic_string_view<Char>::npos;
  return *present ? std::basic_string<Char>(file.substr(0, end + 1)) : std::basic_string<Char>();
}

// The help directory of a library that names a help file.
#ifdef _WIN32
std::wstring HelpDirectory(ITypeLib* library, bool* present) {
  *present = false;
  BSTR help_file = nullptr;
  if (FAILED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, &help_file)) ||
      help_file == nullptr) {
    return std::wstring();
  }
  std::wstring directory =
      DirectoryOf(std::wstring_view(help_file, SysStringLen(help_file)), present);
  SysFreeString(help_file);
  return directory;
}

// A function of OLEAUT32.DLL if it is loaded and has it; it is not loaded
// for the purpose.
template <typename Function>
Function LoadedOleAutomationFunction(const char* name) {
  HMODULE module = GetModuleHandleW(L"OLEAUT32.DLL");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The registrar script, resource REGISTRY 101 of the module.
HRESULT RegistrarScript(std::string_view* script) {
  HMODULE module = ThisModuleInstance();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(101), L"REGISTRY");
  if (resource == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  HGLOBAL loaded = LoadResource(module, resource);
  const DWORD size = SizeofResource(module, resource);
  const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
  if (bytes == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  *script = std::string_view(static_cast<const char*>(bytes), size);
  return S_OK;
}
#else
std::u16string HelpDirectory(const TypeLibraryDescription& library, bool* present) {
  *present = false;
  if (library.help_file == nullptr) return std::u16string();
  return DirectoryOf(std::u16string_view(library.help_file), present);
}

HRESULT RegistrarScript(std::string_view* script) {
  *script = std::string_view(reinterpret_cast<const char*>(kRegistrarScript), kRegistrarScriptSize);
  return S_OK;
}
#endif

// The module file that the registration running on this thread writes:
// this module's own, unless the caller names another.
thread_local const std::u16string_view* registering_module = nullptr;

class RegisteringModuleScope {
 public:
  explicit RegisteringModuleScope(std::u16string_view path) : path_(path) {
    registering_module = &path_;
  }
  ~RegisteringModuleScope() { registering_module = nullptr; }
  RegisteringModuleScope(const RegisteringModuleScope&) = delete;
  RegisteringModuleScope& operator=(const RegisteringModuleScope&) = delete;

 private:
  std::u16string_view path_;
};

}  // namespace

HRESULT UpdateRegistryForModule(std::u16string_view module_path, bool do_register) {
  Registrar registrar;
  try {
    const std::u16string class_id = GuidText(CLSID_TSLV);
    const std::u16string library_id = GuidText(LIBID_QuorvelTSLVLib);
    const std::u16string version = VersionText();
    // The results of the additions are not looked at: a missing value shows
    // up as the script's failure.
    registrar.AddReplacement(u"UUID", class_id);
    registrar.AddReplacement(u"HelpString", kClassHelpString);
    registrar.AddReplacement(u"ProgID", kProgId);
    registrar.AddReplacement(u"TypeLibVersion", version);
    registrar.AddReplacement(u"TypeLibUUID", library_id);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (_pAtlModule == nullptr) return E_UNEXPECTED;
  HRESULT hr = _pAtlModule->AddCommonRGSReplacements(&registrar);
  if (FAILED(hr)) return hr;
  hr = registrar.AddReplacement(u"MODULE", module_path);
  if (FAILED(hr)) return hr;
  std::string_view script;
  hr = RegistrarScript(&script);
  if (FAILED(hr)) return hr;
  return registrar.RunAscii(script, do_register);
}

HRESULT UpdateRegistry(bool do_register) {
  if (registering_module != nullptr)
    return UpdateRegistryForModule(*registering_module, do_register);
  const std::u16string path = ModulePath(ThisModuleInstance());
  if (path.empty()) return E_FAIL;
  return UpdateRegistryForModule(path, do_register);
}

HRESULT STDMETHODCALLTYPE UpdateRegistryEntry(BOOL bRegister) {
  return UpdateRegistry(bRegister != FALSE);
}

#ifdef _WIN32

HRESULT RegisterTypeLibrary(std::u16string_view module_path) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadModuleTypeLib(module_path, &library);
  if (FAILED(hr)) return hr;
  bool has_help_dir = false;
  const std::wstring help_dir = HelpDirectory(library, &has_help_dir);
  bool per_user = false;
  hr = AtlGetPerUserRegistration(&per_user);
  if (SUCCEEDED(hr)) {
    using RegisterFunction = HRESULT(WINAPI*)(ITypeLib*, LPOLESTR, LPOLESTR);
    RegisterFunction register_function = nullptr;
    if (per_user)
      register_function = LoadedOleAutomationFunction<RegisterFunction>("RegisterTypeLibForUser");
    if (register_function == nullptr) register_function = &RegisterTypeLib;
    std::wstring path(module_path.begin(), module_path.end());
    hr = register_function(library, path.data(),
                           has_help_dir ? const_cast<LPOLESTR>(help_dir.c_str()) : nullptr);
  }
  library->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary(std::u16string_view module_path) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadModuleTypeLib(module_path, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (SUCCEEDED(hr)) {
    bool per_user = false;
    hr = AtlGetPerUserRegistration(&per_user);
    if (SUCCEEDED(hr)) {
      using UnregisterFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
      UnregisterFunction unregister_function = nullptr;
      if (per_user) {
        unregister_function =
            LoadedOleAutomationFunction<UnregisterFunction>("UnRegisterTypeLibForUser");
      }
      if (unregister_function == nullptr) unregister_function = &UnRegisterTypeLib;
      hr = unregister_function(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                               attributes->lcid, attributes->syskind);
    }
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return hr;
}

#else

HRESULT RegisterTypeLibrary(std::u16string_view module_path) {
  const TypeLibraryDescription* library = &kTypeLibrary;
  const std::u16string path(module_path);
  if (path.empty()) return E_FAIL;
  bool has_help_dir = false;
  const std::u16string help_dir = HelpDirectory(*library, &has_help_dir);
  bool per_user = false;
  HRESULT hr = AtlGetPerUserRegistration(&per_user);
  if (FAILED(hr)) return hr;
  // The platform layer always carries the per-user form.
  const auto register_function = per_user ? &RegisterTypeLibForUser : &RegisterTypeLib;
  return register_function(library, path.c_str(), has_help_dir ? help_dir.c_str() : nullptr);
}

HRESULT UnregisterTypeLibrary(std::u16string_view module_path) {
  if (module_path.empty()) return E_FAIL;
  const TLIBATTR& attributes = kTypeLibrary.attributes;
  bool per_user = false;
  HRESULT hr = AtlGetPerUserRegistration(&per_user);
  if (FAILED(hr)) return hr;
  const auto unregister_function = per_user ? &UnRegisterTypeLibForUser : &UnRegisterTypeLib;
  return unregister_function(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum,
                             attributes.lcid, attributes.syskind);
}

#endif

namespace {

// Runs every class's registrar script, one way or the other; the class has
// no category map, so there are no categories to register.
HRESULT UpdateClassRegistrations(BOOL registering) {
  for (_ATL_OBJMAP_ENTRY* entry = _AtlComModule.m_pObjMapFirst; entry < _AtlComModule.m_pObjMapLast;
       ++entry) {
    if (entry->pfnUpdateRegistry == nullptr) continue;
    HRESULT hr = entry->pfnUpdateRegistry(registering);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterServer(std::u16string_view module_path) {
  SystemLocaleScope locale;
  RegisteringModuleScope module(module_path);
  HRESULT hr = UpdateClassRegistrations(TRUE);
  if (FAILED(hr)) return hr;
  return RegisterTypeLibrary(module_path);
}

HRESULT UnregisterServer(std::u16string_view module_path) {
  SystemLocaleScope locale;
  RegisteringModuleScope module(module_path);
  HRESULT hr = UpdateClassRegistrations(FALSE);
  if (FAILED(hr)) return hr;
  hr = UnregisterTypeLibrary(module_path);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace tslv

STDAPI DllRegisterServer() {
  try {
    return tslv::RegisterServer(tslv::ModulePath(tslv::ThisModuleInstance()));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return tslv::UnregisterServer(tslv::ModulePath(tslv::ThisModuleInstance()));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
