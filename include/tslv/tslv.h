// The one header a host includes: the system declarations, the component's
// interfaces and identifiers, and the module's four exports.
#ifndef TSLV_TSLV_H_
#define TSLV_TSLV_H_

#ifdef _WIN32
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>
#else
#include <tslv/platform/com.h>
#include <tslv/platform/kernel.h>
#include <tslv/platform/memory.h>
#include <tslv/platform/oleauto.h>
#include <tslv/platform/registry.h>
#include <tslv/platform/shlwapi.h>
#include <tslv/platform/typelib.h>
#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>
#endif

#include <tslv/interfaces.h>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();

#endif  // TSLV_TSLV_H_
