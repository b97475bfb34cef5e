// Ties a class to its class identifier and to the creators the class table
// keeps for it: instances plain or aggregated, and a cached class object.
#ifndef TSLV_SERVER_COM_COCLASS_H_
#define TSLV_SERVER_COM_COCLASS_H_

#include <tslv/tslv.h>

#include "server/class_factory.h"
#include "server/com_agg_object.h"
#include "server/com_creator.h"
#include "server/com_object.h"

template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  // The instance creator: every instance of T comes from here.
  using _CreatorClass = CComCreator2<CComCreator<CComObject<T>>, CComCreator<CComAggObject<T>>>;
  using _ClassFactoryCreatorClass =
      CComCreator<CComObjectCached<CComClassFactory>, _ATL_CREATORFUNC*>;

  static const CLSID& GetObjectCLSID() { return *pclsid; }
};

#endif  // TSLV_SERVER_COM_COCLASS_H_
