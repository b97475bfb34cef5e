// The class TSLV in the module's class table: its entry, and its
// registration function with the replacements its registrar script uses.
#include <cstdio>
#include <new>
#include <string>

#include <tslv/tslv.h>

#include "component/csstslv.h"
#include "server/class_table.h"
#include "server/registrar.h"
#include "server/registration.h"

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

}  // namespace

HRESULT CSSTSLV::UpdateRegistry(BOOL bRegister) {
  tslv::Registrar registrar;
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
  return tslv::RunRegistrarResource(&registrar, bRegister != FALSE);
}

OBJECT_ENTRY_AUTO(CLSID_TSLV, CSSTSLV);
