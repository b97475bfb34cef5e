// Registration's system-specific parts on Windows: the registrar script and
// the type library are resources of the module, and the system registers
// the library.
#include <string>

#include "server/entry_point.h"
#include "server/per_user_registration.h"
#include "server/registration.h"
#include "server/registration_system.h"

namespace tslv {
namespace {

// The library the module file at path carries as its resource TYPELIB 1,
// loaded without registering it.
HRESULT LoadModuleTypeLib(std::u16string_view path, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  if (path.empty()) return E_FAIL;
  const std::wstring file(path.begin(), path.end());
  return LoadTypeLibEx(file.c_str(), REGKIND_NONE, library);
}

// The help directory of a library that names a help file.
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

}  // namespace

// Resource REGISTRY 101 of the module.
HRESULT ModuleRegistrarScript(std::string_view* script) {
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

bool ClassRegisteredInOtherView(REFCLSID clsid) {
  REGSAM other_view = KEY_WOW64_32KEY;
  if constexpr (sizeof(void*) == 4) {
    // 32-bit Windows ignores the view flags and would answer from this
    // module's own view: only under WOW64 is there another one.
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    other_view = KEY_WOW64_64KEY;
  }
  wchar_t class_id[39];
  if (StringFromGUID2(clsid, class_id, 39) != 39) return false;
  const std::wstring name = std::wstring(L"CLSID\\") + class_id + L"\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_QUERY_VALUE | other_view, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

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

}  // namespace tslv
