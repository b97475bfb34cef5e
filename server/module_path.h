// Where a loaded module's file is.
#ifndef TSLV_SERVER_MODULE_PATH_H_
#define TSLV_SERVER_MODULE_PATH_H_

#include <string>

#include <tslv/tslv.h>

namespace tslv {

// The full path of a module's file (empty if unknown).
std::u16string ModulePath(HMODULE module);

}  // namespace tslv

#endif  // TSLV_SERVER_MODULE_PATH_H_
