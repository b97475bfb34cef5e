// System types of the platform, declared as the platform names them, for
// hosts and component code built on a system that lacks them.
#ifndef TSLV_PLATFORM_TYPES_H_
#define TSLV_PLATFORM_TYPES_H_

#include <cstddef>
#include <cstdint>

#include <tslv/export.h>

#define STDMETHODCALLTYPE
// C linkage keeps the exported name unmangled, which the loader depends on: it finds a module's
// entry points by plain text such as "DllGetClassObject".
#define STDAPI extern "C" HRESULT
// The same linkage for functions that return something other than an HRESULT, with the return type
// as the argument.
#define STDAPI_(type) extern "C" type
#define WINAPI

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = int;
using UINT = unsigned;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;
using LPVOID = void*;
using LPCVOID = const void*;

using HRESULT = std::int32_t;
using SCODE = std::int32_t;

using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;

using OLECHAR = char16_t;
using WCHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using BSTR = OLECHAR*;
using LCID = DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// True is -1, all sixteen bits set, and so differs from TRUE, which is 1. Test a VARIANT_BOOL
// against VARIANT_FALSE; comparing it with TRUE fails for a true value.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Both views cover the same eight bytes. On a little-endian machine a QuadPart of 0x100000002
// shows as LowPart 2 and HighPart 1. HighPart is signed because the whole is, which lets a Seek
// move backwards.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// The fields add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them, so the layout must
// stay as it is for identifiers to be exchanged in binary form.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Opaque handles: distinct pointer types so that one cannot stand for another
// (the last two with the platform's own names).
struct GlobalMemoryBlock;
struct HINSTANCE__;
struct HKEY__;
using HGLOBAL = GlobalMemoryBlock*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HKEY = HKEY__*;

// One 64-bit count in two halves, joined as high << 32 | low. The struct is only aligned for
// 32-bit access, so build the value from the halves instead of casting its address to a 64-bit
// pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct STATSTG {
  // Null when Stat was asked for no name; otherwise a block that the caller of Stat owns and must
  // free.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

// Declared ahead because VARIANT holds a pointer to it, while its definition is in unknwn.h, which
// itself includes this header.
struct IUnknown;

// A record held in a VARIANT: its data and the description of its type.
struct VARIANT_RECORD {
  void* pvRecord;
  void* pRecInfo;
};

// The tagged value of automation; the union members carry the platform's names.
struct VARIANT {
  // Selects the union member that is valid; reading another one reinterprets the same bytes.
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  // The four 16-bit words before it put the union at offset 8. Its largest member is brecVal with
  // two pointers, so with 64-bit pointers the union takes 16 bytes and the whole VARIANT 24.
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    void* byref;
    VARIANT_RECORD brecVal;
  };
};
using VARIANTARG = VARIANT;

// The underlying type is that of VARIANT::vt, so an enumerator is stored there without a cast.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  // From here on the values are flags, combined by OR with a base type above: VT_ARRAY | VT_UI1 is
  // 0x2011, and VT_BYREF | VT_I4 is 0x4003. Mask them off before comparing the base type.
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Only the sign bit decides, so S_FALSE (1) counts as success. Code that must tell it from S_OK
// has to compare the value itself.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// The failure codes have the top bit set and exceed the range of a signed 32-bit literal; the cast
// keeps the bits and yields a negative number, as FAILED expects.
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// A system error code as a result code: 0 and negative codes stand as
// they are, others become failures of the Win32 facility (0x8007xxxx).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  // Code 2 becomes 0x80070002 and 206 (0xCE) becomes 0x800700CE, while 0 stays S_OK. A value such
  // as 0x80070005 is negative as a signed number and passes unchanged, so applying the function
  // twice does no harm. Only the low 16 bits of a positive code survive.
  return static_cast<std::int32_t>(code) <= 0 ? static_cast<HRESULT>(code)
                                              : MakeHResult((code & 0xFFFFu) | 0x80070000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
// The same value as HRESULT_FROM_WIN32 of error 5, and distinct from STG_E_ACCESSDENIED below,
// which belongs to the storage facility (0x8003xxxx). A caller that checks for one does not catch
// the other.
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005u);
constexpr HRESULT STG_E_INVALIDHANDLE = MakeHResult(0x80030006u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHResult(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);
constexpr HRESULT STG_E_SEEKERROR = MakeHResult(0x80030019u);
constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001Eu);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FFu);

// Stream constants.
enum STREAM_SEEK : DWORD {
  // The enumeration is unscoped with DWORD beneath it, so these pass directly as the dwOrigin of
  // Seek.
  STREAM_SEEK_SET = 0,
  STREAM_SEEK_CUR = 1,
  STREAM_SEEK_END = 2,
};
enum STATFLAG : DWORD {
  STATFLAG_DEFAULT = 0,
  STATFLAG_NONAME = 1,
  // The file stream's Stat refuses this flag with STG_E_INVALIDFLAG.
  STATFLAG_NOOPEN = 2,
};
enum STGTY : DWORD {
  STGTY_STORAGE = 1,
  STGTY_STREAM = 2,
  STGTY_LOCKBYTES = 3,
  STGTY_PROPERTY = 4,
};

#endif  // TSLV_PLATFORM_TYPES_H_
