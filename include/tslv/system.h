// The system declarations the component's interfaces are written in: the
// system's own headers on Windows, the platform layer's elsewhere.
#ifndef TSLV_SYSTEM_H_
#define TSLV_SYSTEM_H_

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
#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>
#endif

#endif  // TSLV_SYSTEM_H_
