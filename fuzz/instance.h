// An instance of the component for one fuzz input, made as a host makes
// one, through the class object; it must give back every reference when the
// input is done.
#ifndef TSLV_FUZZ_INSTANCE_H_
#define TSLV_FUZZ_INSTANCE_H_

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"

namespace tslv::fuzz {

inline unsigned Code(HRESULT hr) { return static_cast<unsigned>(hr); }

class Instance {
 public:
  Instance() {
    ComPtr<IClassFactory> factory;
    HRESULT hr = DllGetClassObject(CLSID_TSLV, IID_IClassFactory, factory.put_void());
    FUZZ_CHECK(hr == S_OK, "DllGetClassObject gave " << Hex(hr));
    hr = factory->CreateInstance(nullptr, IID_ISTSLV3, tslv_.put_void());
    FUZZ_CHECK(hr == S_OK, "CreateInstance gave " << Hex(hr));
  }
  // Every reference must be given back: the last one is this.
  ~Instance() {
    const ULONG left = tslv_.detach()->Release();
    FUZZ_CHECK(left == 0, "the instance keeps " << left << " references");
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  ISTSLV3* operator->() const { return tslv_.get(); }
  ISTSLV3* get() const { return tslv_.get(); }

 private:
  ComPtr<ISTSLV3> tslv_;
};

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_INSTANCE_H_
