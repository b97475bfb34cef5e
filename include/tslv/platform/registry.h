// The registry, as the platform offers it: keys under three predefined roots,
// subkeys and values, reached through the platform's Reg* functions.
//
// On this system the registry is a store of our own, kept in files. Each root
// is one text file in the registry folder, replaced whole and atomically on
// every change (a new file is written, flushed and renamed over the old one),
// so a reader in any process sees the root as it was before or after a change,
// never half of one. Every call reads the file again when it has changed, so
// what one process or one copy of the module writes, every other sees at once.
// Writers of a root take an advisory lock on its ".lock" file.
//
// The registry folder is, unless TslvRegistrySetFolder chose another:
//   $XDG_CONFIG_HOME/tslv/registry   when XDG_CONFIG_HOME is an absolute path,
//   $HOME/.config/tslv/registry      otherwise.
// It is created on the first write. A missing folder or file is an empty root.
// Its files are HKEY_CLASSES_ROOT.keys, HKEY_CURRENT_USER.keys and
// HKEY_LOCAL_MACHINE.keys. HKEY_LOCAL_MACHINE there is machine-wide only in
// the sense that it is shared by every program that uses the same folder.
//
// Names of keys and values compare without regard to case (ASCII, Latin-1,
// Greek and Cyrillic letters); a key keeps the spelling it was created with.
// Subkeys are enumerated in name order, values in the order they were made.
// Value data is stored as given, whatever its type; string values are
// UTF-16, and the A functions take and give UTF-8.
#ifndef TSLV_PLATFORM_REGISTRY_H_
#define TSLV_PLATFORM_REGISTRY_H_

#include <cstdint>

#include <tslv/platform/types.h>

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PVOID = void*;
using PFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The predefined roots, with the platform's handle values (sign-extended, as
// on a 64-bit system).
#define TSLV_PREDEFINED_HKEY(value)                    \
  (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>( \
      static_cast<std::intptr_t>(static_cast<LONG>(static_cast<std::uint32_t>(value))))))
#define HKEY_CLASSES_ROOT TSLV_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER TSLV_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE TSLV_PREDEFINED_HKEY(0x80000002u)

// Result codes of the Reg* functions.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;  // a registry file that cannot be read as one
constexpr LONG ERROR_KEY_DELETED = 1018;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW. Every key is kept in the
// files, so a volatile key is stored like any other.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

extern "C" {

// Opens lpSubKey below hKey (null or empty: hKey itself again).
TSLV_EXPORT LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                         REGSAM samDesired, PHKEY phkResult);
TSLV_EXPORT LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions,
                                         REGSAM samDesired, PHKEY phkResult);

// Opens lpSubKey below hKey, creating it and any missing keys above it.
// lpClass and lpSecurityAttributes are accepted and not kept.
TSLV_EXPORT LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved,
                                           LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                                           const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                           PHKEY phkResult, LPDWORD lpdwDisposition);

TSLV_EXPORT LSTATUS WINAPI RegCloseKey(HKEY hKey);

// A null or empty value name is the key's default value. With lpData null
// the size alone is reported; a buffer too small gives ERROR_MORE_DATA with
// the size needed in *lpcbData. The A form converts string data to UTF-8.
TSLV_EXPORT LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                            LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
TSLV_EXPORT LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                            LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Stores cbData bytes as given; a string value should count its NUL.
TSLV_EXPORT LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
                                          DWORD dwType, const BYTE* lpData, DWORD cbData);

TSLV_EXPORT LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Deletes one key that has no subkeys (ERROR_ACCESS_DENIED if it has some).
TSLV_EXPORT LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Deletes lpSubKey with everything below it; with lpSubKey null or empty,
// the subkeys and values of hKey, leaving hKey itself.
TSLV_EXPORT LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// *lpcchName is the buffer's size in characters, NUL included; on success it
// is the name's length without the NUL, on ERROR_MORE_DATA the size needed.
// No class names or write times are kept: a class is empty, a time zero.
TSLV_EXPORT LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                         LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                         PFILETIME lpftLastWriteTime);
TSLV_EXPORT LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                         LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData);

// Points the store at another folder (null or empty: the default again).
// Keys opened before keep their roots but read and write the new folder.
TSLV_EXPORT void TslvRegistrySetFolder(const char* folder);

}  // extern "C"

#endif  // TSLV_PLATFORM_REGISTRY_H_
