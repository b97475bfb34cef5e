// Automation services of the platform: counted strings, tagged values and
// the conversions between DATE and SYSTEMTIME.
#ifndef TSLV_PLATFORM_OLEAUTO_H_
#define TSLV_PLATFORM_OLEAUTO_H_

#include <tslv/platform/types.h>

constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801Cu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801Du);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);

extern "C" {

// A BSTR points at its text; the 4 bytes in front of it hold the text's
// length in bytes and one NUL unit follows it. A null BSTR is the empty
// string. SysAllocString copies up to the first NUL unit; SysAllocStringLen
// copies exactly ui units (embedded NULs included), or gives ui zero units
// when strIn is null; SysAllocStringByteLen does the same counting bytes.
// Each returns null when memory is exhausted.
TSLV_EXPORT BSTR WINAPI SysAllocString(const OLECHAR* psz);
TSLV_EXPORT BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
TSLV_EXPORT BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
TSLV_EXPORT void WINAPI SysFreeString(BSTR bstrString);
TSLV_EXPORT UINT WINAPI SysStringLen(BSTR pbstr);     // in units; 0 for null
TSLV_EXPORT UINT WINAPI SysStringByteLen(BSTR bstr);  // in bytes; 0 for null

TSLV_EXPORT void WINAPI VariantInit(VARIANTARG* pvarg);
// Releases what the value owns (a BSTR, an interface pointer) and leaves it
// VT_EMPTY. A type it cannot clear gives DISP_E_BADVARTYPE and stays as it is.
TSLV_EXPORT HRESULT WINAPI VariantClear(VARIANTARG* pvarg);

// A DATE counts days from 30 December 1899; its fraction is the time of day.
// For a negative DATE the whole part is the day and the fraction's absolute
// value the time (-1.25 is 29 December 1899 06:00). Both return nonzero on
// success and leave their output untouched on failure.
//
// Rounds to the nearest second, carrying into the next day; fills
// wDayOfWeek (0 Sunday) and sets wMilliseconds to 0. Fails for a NaN and
// outside (-657435.0, 2958466.0), 1 January 100 to 31 December 9999
// (-657434.5 is 1 January 100 12:00).
TSLV_EXPORT INT WINAPI VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* lpSystemTime);
// Ignores wDayOfWeek and wMilliseconds. Fails when wMonth > 12, wDay > 31 or
// wYear > 9999. Years 0 to 49 are 2000 to 2049, 50 to 99 are 1950 to 1999;
// month 0 is December of the year before, day 0 the last day of the month
// before; days past the month's end and the time fields, read as signed
// 16-bit numbers, carry over. Year, month and day all 0 are therefore
// 30 November 1999 (12:00 gives 36494.5).
TSLV_EXPORT INT WINAPI SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, DOUBLE* pvtime);

}  // extern "C"

#endif  // TSLV_PLATFORM_OLEAUTO_H_
