// The registrar script the module carries: the bytes of resources/TSLV.rgs,
// embedded at build time.
#ifndef TSLV_SERVER_REGISTRAR_SCRIPT_H_
#define TSLV_SERVER_REGISTRAR_SCRIPT_H_

#include <cstddef>

namespace tslv {

// kRegistrarScriptSize bytes, then one 0 byte that the size does not count.
extern const unsigned char kRegistrarScript[];
extern const std::size_t kRegistrarScriptSize;

}  // namespace tslv

#endif  // TSLV_SERVER_REGISTRAR_SCRIPT_H_
