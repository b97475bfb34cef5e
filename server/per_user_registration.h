// Whether registration goes to the current user's classes instead of the
// machine's. Off unless the installer turns it on for the process with
// AtlSetPerUserRegistration before it calls DllRegisterServer or
// DllUnregisterServer.
#ifndef TSLV_SERVER_PER_USER_REGISTRATION_H_
#define TSLV_SERVER_PER_USER_REGISTRATION_H_

#include <tslv/tslv.h>

namespace tslv {

HRESULT AtlSetPerUserRegistration(bool per_user);
HRESULT AtlGetPerUserRegistration(bool* per_user);

}  // namespace tslv

#endif  // TSLV_SERVER_PER_USER_REGISTRATION_H_
