/*
 * Lets callers create a CSSTSLV without seeing its class definition.
 */
#include "component/csstslv.h"
#include "server/com_object.h"

namespace tslv {

HRESULT CreateComponentInstance(REFIID riid, void** ppv) {
  return CreatePlainObject<CSSTSLV>(riid, ppv);
}

}  // namespace tslv
