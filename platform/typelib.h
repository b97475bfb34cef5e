// Type library registration, as the module uses it (no host does). A library is
// described by a small record of its own (name, help string, attributes)
// instead of a loaded library object: registration needs nothing more.
//
// Registering writes, under HKEY_CLASSES_ROOT\TypeLib (the ForUser forms:
// HKEY_CURRENT_USER\Software\Classes\TypeLib):
//   {LIBID}\M.m                      default: the help string, or the name
//   {LIBID}\M.m\LCID\SYS             default: the library's path
//   {LIBID}\M.m\FLAGS                default: the library flags, in decimal
//   {LIBID}\M.m\HELPDIR              default: the help directory, or empty
// with M, m and LCID in lower-case hexadecimal and SYS one of win16, win32,
// mac, win64. Unregistering removes {LIBID}\M.m\LCID\SYS, then each key above
// it that no other locale, system kind or version still needs.
#ifndef TSLV_PLATFORM_TYPELIB_H_
#define TSLV_PLATFORM_TYPELIB_H_

#include <tslv/platform/oleauto.h>
#include <tslv/platform/types.h>

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct TypeLibraryDescription {
  LPCOLESTR name;
  LPCOLESTR help_string;  // may be null
  LPCOLESTR help_file;    // may be null
  TLIBATTR attributes;
};


extern "C" {

// E_INVALIDARG for a null library or path; TYPE_E_REGISTRYACCESS when the
// registry refuses a write (what was written before stays).
HRESULT WINAPI RegisterTypeLib(const TypeLibraryDescription* ptlib, LPCOLESTR szFullPath,
                               LPCOLESTR szHelpDir);
HRESULT WINAPI RegisterTypeLibForUser(const TypeLibraryDescription* ptlib, LPCOLESTR szFullPath,
                                      LPCOLESTR szHelpDir);

// TYPE_E_LIBNOTREGISTERED when that locale and system kind of the version
// is not registered, TYPE_E_REGISTRYACCESS when the registry refuses.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                 SYSKIND syskind);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum,
                                        LCID lcid, SYSKIND syskind);

}  // extern "C"

#endif  // TSLV_PLATFORM_TYPELIB_H_
