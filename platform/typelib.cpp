// Type library registration over the registry.
#include <cstdio>
#include <string>

#include <tslv/platform/registry.h>
#include "platform/typelib.h"
#include <tslv/platform/unknwn.h>

namespace {

// Turns each byte into one UTF-16 unit without decoding, which is right for ASCII only; the
// callers here pass nothing but formatted digits.
std::u16string Widen(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Gives no prefix and no leading zeros: 1033 becomes "409" and 0 becomes "0".
std::u16string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return Widen(text);
}

const char16_t* SystemKindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16:
      return u"win16";
    case SYS_WIN32:
      return u"win32";
    case SYS_MAC:
      return u"mac";
    case SYS_WIN64:
      return u"win64";
  }
  // A value outside the enumeration ends here, and Register and Unregister turn the null into
  // E_INVALIDARG before they touch the registry.
  return nullptr;
}

// TypeLib\{LIBID}
std::u16string LibraryKeyPath(REFGUID id) {
  // Exactly enough for a GUID in braces, 38 characters, and its terminator.
  OLECHAR text[39];
  StringFromGUID2(id, text, 39);
  return std::u16string(u"TypeLib\\") + text;
}

// Both parts are hexadecimal, so version 1.10 is stored under "1.a".
std::u16string VersionName(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

// Creates the whole path where it is missing, so callers need not make parent keys first, and
// replaces the default value if there is one.
bool SetDefault(HKEY parent, const std::u16string& path, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The null name selects the default value. The size is in bytes and includes the terminator, so
  // an empty text is stored as 2 bytes.
  const LSTATUS status =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// Shared by both registration functions; root is the key that holds TypeLib, and it stays open for
// the caller to close.
HRESULT Register(HKEY root, const TypeLibraryDescription* library, LPCOLESTR path, LPCOLESTR help_dir) {
  if (library == nullptr || path == nullptr) return E_INVALIDARG;
  const TLIBATTR& attributes = library->attributes;
  const char16_t* kind = SystemKindName(attributes.syskind);
  if (kind == nullptr) return E_INVALIDARG;
  const std::u16string version = LibraryKeyPath(attributes.guid) + u"\\" +
                                 VersionName(attributes.wMajorVerNum, attributes.wMinorVerNum);
  const LPCOLESTR title = library->help_string != nullptr ? library->help_string : library->name;
  // The flags are a WORD, at most 65535, so five digits and the terminator fit.
  char flags[8];
  std::snprintf(flags, sizeof flags, "%u", static_cast<unsigned>(attributes.wLibFlags));
  // The && chain stops at the first write that fails, so the later keys are not attempted.
  const bool written =
      SetDefault(root, version, title != nullptr ? title : u"") &&
      SetDefault(root, version + u"\\" + Hex(attributes.lcid) + u"\\" + kind, path) &&
      SetDefault(root, version + u"\\FLAGS", Widen(flags)) &&
      SetDefault(root, version + u"\\HELPDIR", help_dir != nullptr ? help_dir : u"");
  return written ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Asking for the entry at index 0 is enough to tell. A key that cannot be opened counts as having
// no subkeys, so Unregister goes on to delete it and takes the outcome from that call.
bool HasSubkeys(HKEY parent, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // Key names have at most 255 characters, which leaves room for the terminator.
  char16_t name[256];
  DWORD count = 256;
  const bool any =
      RegEnumKeyExW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

// Whether a version key still holds a locale: any subkey but FLAGS and HELPDIR.
bool HasLocales(HKEY parent, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool any = false;
  // Ends at the first locale found, or when enumeration fails, as it does once the index passes
  // the last subkey.
  for (DWORD i = 0; !any; ++i) {
    char16_t name[256];
    // The call overwrites count with the length of the name, so it must start at the full buffer
    // size in each round.
    DWORD count = 256;
    if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::u16string upper(name, count);
    // Registry names ignore case, so a key spelled "HelpDir" must also be recognised as no locale.
    for (char16_t& c : upper) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    any = upper != u"FLAGS" && upper != u"HELPDIR";
  }
  RegCloseKey(key);
  return any;
}

// Works from the leaf upwards. For version 1.0, locale 409 and win32 it deletes 1.0\409\win32,
// then 409 if no win64 or other kind is left there, then 1.0 if no other locale is left, then the
// library's key if no other version is left.
HRESULT Unregister(HKEY root, REFGUID id, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  const char16_t* kind = SystemKindName(syskind);
  if (kind == nullptr) return E_INVALIDARG;
  const std::u16string library = LibraryKeyPath(id);
  const std::u16string version = library + u"\\" + VersionName(major, minor);
  const std::u16string locale = version + u"\\" + Hex(lcid);
  const std::u16string system = locale + u"\\" + kind;
  LSTATUS status = RegDeleteTreeW(root, system.c_str());
  // Only here does a missing key mean that the library was not registered; further up it just
  // means that the key is already gone.
  if (status == ERROR_FILE_NOT_FOUND) return TYPE_E_LIBNOTREGISTERED;
  if (status != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  // Each key above goes once nothing else needs it.
  if (!HasSubkeys(root, locale)) status = RegDeleteTreeW(root, locale.c_str());
  // FLAGS and HELPDIR are subkeys too, so HasSubkeys would keep the version for good; deleting the
  // tree takes them along. The status test stops the climb after a failed deletion.
  if (status == ERROR_SUCCESS && !HasLocales(root, version)) {
    status = RegDeleteTreeW(root, version.c_str());
  }
  if (status == ERROR_SUCCESS && !HasSubkeys(root, library)) {
    status = RegDeleteTreeW(root, library.c_str());
  }
  // A parent that vanished in the meantime still counts as success, since the aim was to have it
  // gone.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The per-user classes: where HKEY_CLASSES_ROOT's entries of one user live.
HKEY OpenUserClasses() {
  // Creates the key if the user has none yet. The caller closes the handle; null means it could
  // not be opened or created.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

}  // namespace

HRESULT RegisterTypeLib(const TypeLibraryDescription* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  return Register(HKEY_CLASSES_ROOT, ptlib, szFullPath, szHelpDir);
}

HRESULT RegisterTypeLibForUser(const TypeLibraryDescription* ptlib, LPCOLESTR szFullPath,
                               LPCOLESTR szHelpDir) {
  // Register checks this again, but testing first keeps a call with null arguments from creating
  // the user's classes key.
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  HKEY classes = OpenUserClasses();
  if (classes == nullptr) return TYPE_E_REGISTRYACCESS;
  const HRESULT hr = Register(classes, ptlib, szFullPath, szHelpDir);
  RegCloseKey(classes);
  return hr;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind) {
  return Unregister(HKEY_CLASSES_ROOT, libID, wVerMajor, wVerMinor, lcid, syskind);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid,
                                 SYSKIND syskind) {
  HKEY classes = nullptr;
  // Opens without creating, unlike registration: if the user has no classes key, nothing can be
  // registered there, and removal should not leave a new key behind.
  const LSTATUS status =
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, KEY_ALL_ACCESS, &classes);
  if (status == ERROR_FILE_NOT_FOUND) return TYPE_E_LIBNOTREGISTERED;
  if (status != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  const HRESULT hr = Unregister(classes, libID, wMajorVerNum, wMinorVerNum, lcid, syskind);
  RegCloseKey(classes);
  return hr;
}
