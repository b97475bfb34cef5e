// A stream over a file, as the platform's shell library offers it, so that a
// host can hand the component a file to read or write without loading it
// into memory.
#ifndef TSLV_PLATFORM_SHLWAPI_H_
#define TSLV_PLATFORM_SHLWAPI_H_

#include <tslv/platform/registry.h>
#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>

// Access, sharing and creation modes of a stream (grfMode).
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

// Attributes of a file that a stream creates (dwAttributes).
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;

constexpr DWORD STGC_DEFAULT = 0;

// System error codes that opening a file reports, as HRESULT_FROM_WIN32 of them.
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;

extern "C" {

// Opens or creates the file pszFile (UTF-16) as a stream, positioned at 0.
//
// grfMode: STGM_READ, STGM_WRITE or STGM_READWRITE; a stream opened for
// writing reads too. STGM_CREATE creates the file or empties an existing
// one; without it, fCreate creates a new file and fails with
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) (0x80070050) when there is one, and
// !fCreate opens an existing file, failing with ERROR_FILE_NOT_FOUND
// (0x80070002), or ERROR_PATH_NOT_FOUND (0x80070003) when its folder is
// missing. STGM_DELETEONRELEASE removes the file when the last reference
// goes. The sharing modes are accepted and have no effect here; writes reach
// the file at once, with or without STGM_TRANSACTED (which a read-only stream
// refuses with E_INVALIDARG). FILE_ATTRIBUTE_READONLY in dwAttributes makes
// a new file read-only; other attributes are ignored. pstmTemplate is
// reserved. A null pszFile or ppstm gives E_INVALIDARG; a folder gives
// ERROR_ACCESS_DENIED (0x80070005).
//
// The stream: Read delivers what there is and answers S_FALSE when that is
// less than asked (S_OK for 0 bytes); Write of a stream opened for reading
// fails with STG_E_ACCESSDENIED; Seek may go past the end, a target before
// the start fails with STG_E_INVALIDFUNCTION and an unknown origin with
// E_INVALIDARG; SetSize cuts or extends the file with zero bytes; Stat gives
// the size, the times, grfMode and, unless STATFLAG_NONAME, the name as
// given (freed with CoTaskMemFree); Commit has nothing to do; Revert,
// LockRegion, UnlockRegion and Clone answer E_NOTIMPL. A failing read gives
// STG_E_READFAULT, a failing write STG_E_WRITEFAULT, or STG_E_MEDIUMFULL
// when the disk is full.
TSLV_EXPORT HRESULT WINAPI SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode,
                                                  DWORD dwAttributes, BOOL fCreate,
                                                  IStream* pstmTemplate, IStream** ppstm);

}  // extern "C"

#endif  // TSLV_PLATFORM_SHLWAPI_H_
