// An instance made as a host makes it, through the class object.
#ifndef TSLV_BENCH_BENCH_INSTANCE_H_
#define TSLV_BENCH_BENCH_INSTANCE_H_

#include <cstdlib>

#include <tslv/tslv.h>

inline ISTSLV3* NewInstance() {
  IClassFactory* factory = nullptr;
  ISTSLV3* tslv = nullptr;
  if (FAILED(
          DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv)))) {
    std::abort();
  }
  factory->Release();
  return tslv;
}

#endif  // TSLV_BENCH_BENCH_INSTANCE_H_
