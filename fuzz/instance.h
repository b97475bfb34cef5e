// An instance of the component for one fuzz input, made as a host makes
// one, through the class object; it must give back every reference when the
// input is done.
#ifndef TSLV_FUZZ_INSTANCE_H_
#define TSLV_FUZZ_INSTANCE_H_

#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"

namespace tslv::fuzz {

inline unsigned Code(HRESULT hr) { return static_cast<unsigned>(hr); }

class Instance {
 public:
  Instance() {
    IClassFactory* factory = nullptr;
    HRESULT hr =
        DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    FUZZ_CHECK(hr == S_OK, "DllGetClassObject gave " << Hex(hr));
    hr = factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv_));
    factory->Release();
    FUZZ_CHECK(hr == S_OK, "CreateInstance gave " << Hex(hr));
  }
  ~Instance() {
    const ULONG left = tslv_->Release();
    FUZZ_CHECK(left == 0, "the instance keeps " << left << " references");
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  ISTSLV3* operator->() const { return tslv_; }
  ISTSLV3* get() const { return tslv_; }

 private:
  ISTSLV3* tslv_ = nullptr;
};

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_INSTANCE_H_
