// Creating objects of registered classes, as the platform offers it, for
// in-process servers: the module named by the class's InprocServer32 key
// is loaded and asked for its class object.
#ifndef TSLV_PLATFORM_COM_H_
#define TSLV_PLATFORM_COM_H_

#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

extern "C" {

// Reads HKEY_CLASSES_ROOT\CLSID\{rclsid}\InprocServer32, loads that module
// and calls its DllGetClassObject. REGDB_E_CLASSNOTREG when the class is not
// registered (or dwClsContext asks for no in-process server),
// CO_E_DLLNOTFOUND when the module cannot be loaded, CO_E_ERRORINDLL when it
// lacks the export. A loaded module stays loaded until
// CoFreeUnusedLibraries finds it unused.
TSLV_EXPORT HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                            REFIID riid, LPVOID* ppv);

// The class object's CreateInstance, through a class object obtained as above.
TSLV_EXPORT HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter,
                                            DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// Unloads every module loaded above whose DllCanUnloadNow answers S_OK.
TSLV_EXPORT void WINAPI CoFreeUnusedLibraries();

}  // extern "C"

#endif  // TSLV_PLATFORM_COM_H_
