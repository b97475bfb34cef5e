// Prints the kind of block initRead allocates in a fresh process, whose
// module set-up read the setting from the store in $XDG_CONFIG_HOME.
#include <cstdio>

#include <tslv/tslv.h>

#include "allocation/block_kind.h"
#include "component/csstslv.h"

class CSSTSLVTestPeer {
 public:
  static IStream* MainStream(ISTSLV3* tslv) {
    return static_cast<CSSTSLV*>(tslv)->main_.stream();
  }
};

int main() {
  IClassFactory* factory = nullptr;
  ISTSLV3* tslv = nullptr;
  if (FAILED(
          DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv)))) {
    return 2;
  }
  factory->Release();
  BYTE bytes[] = {0x40, 0x05, 0x01, 0x41};
  if (FAILED(tslv->initRead(bytes, sizeof bytes))) return 3;
  const BlockKind kind = KindOfStream(CSSTSLVTestPeer::MainStream(tslv));
  tslv->Release();
  std::printf("%s\n", kind == BlockKind::kFixed      ? "fixed"
                      : kind == BlockKind::kMoveable ? "moveable"
                                                     : "none");
  return 0;
}
