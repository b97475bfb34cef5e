// The one header a host includes: the system declarations, the component's
// interfaces and identifiers, and the module's four exports.
#ifndef TSLV_TSLV_H_
#define TSLV_TSLV_H_

#include <tslv/system.h>
#include <tslv/interfaces.h>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();

#endif  // TSLV_TSLV_H_
