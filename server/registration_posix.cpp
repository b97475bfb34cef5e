// Registration's system-specific parts over the platform layer: the
// registrar script embedded at build time, and the type library described
// by a record of its own.
#include <string>

#include "platform/typelib.h"
#include "server/per_user_registration.h"
#include "server/registrar_script.h"
#include "server/registration.h"
#include "server/registration_system.h"

namespace tslv {
namespace {

// QuorvelTSLVLib 10.5, locale 1033, for 32-bit Windows, "TSLV Library 10.5".
const TypeLibraryDescription kTypeLibrary = {u"QuorvelTSLVLib",
                                             u"TSLV Library 10.5",
                                             nullptr,
                                             {LIBID_QuorvelTSLVLib, 1033, SYS_WIN32, 10, 5, 0}};

std::u16string HelpDirectory(const TypeLibraryDescription& library, bool* present) {
  *present = false;
  if (library.help_file == nullptr) return std::u16string();
  return DirectoryOf(std::u16string_view(library.help_file), present);
}

}  // namespace

HRESULT ModuleRegistrarScript(std::string_view* script) {
  *script = std::string_view(reinterpret_cast<const char*>(kRegistrarScript), kRegistrarScriptSize);
  return S_OK;
}

// The platform layer's registry has a single view.
bool ClassRegisteredInOtherView(REFCLSID) { return false; }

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

}  // namespace tslv
