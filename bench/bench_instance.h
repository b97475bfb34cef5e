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

// Holds one instance for the length of a benchmark.
class Instance {
 public:
  Instance() : tslv_(NewInstance()) {}
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() {
    if (tslv_) tslv_->Release();
  }
  ISTSLV3* operator->() const { return tslv_; }
  explicit operator bool() const { return tslv_ != nullptr; }

 private:
  ISTSLV3* tslv_ = nullptr;
};

#endif  // TSLV_BENCH_BENCH_INSTANCE_H_
