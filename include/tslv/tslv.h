// The one header a host includes: the system declarations, the component's
// interfaces and identifiers, and the module's four exports.
#ifndef TSLV_TSLV_H_
#define TSLV_TSLV_H_

#include <tslv/export.h>
#include <tslv/interfaces.h>
#include <tslv/system.h>

STDAPI TSLV_EXPORT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI TSLV_EXPORT DllCanUnloadNow();
STDAPI TSLV_EXPORT DllRegisterServer();
STDAPI TSLV_EXPORT DllUnregisterServer();

#endif  // TSLV_TSLV_H_
